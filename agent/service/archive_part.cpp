/*
 * Keeps one ArchiveWorker in step with the archive_after_minutes setting and hands it the folders
 * to work in. apply_setting builds a worker only when there is none or the minimum age changed,
 * stopping the old one first so its notes are passed on. due and step do nothing without a worker
 * and a known logs folder.
 */
#include "agent/service/archive_part.h"

#include "agent/archive/archive_candidates.h"
#include "agent/upload/names_file.h"

namespace corvane {

void ArchivePart::apply_setting() {
    const auto& minutes = context_.settings().archive_after_minutes;
    if (!minutes) {
        stop();
        return;
    }
    const Duration minimum_age = minimum_age_of_minutes(*minutes);
    // Same minimum age: the running worker and its progress are kept.
    if (worker_ && worker_->settings().minimum_age == minimum_age) return;
    stop();
    worker_ = std::make_unique<ArchiveWorker>(
        ArchiveWorker::Settings{minimum_age, std::chrono::seconds(600), context_.config().archive_tunable},
        context_.config().clock);
}

void ArchivePart::stop() {
    if (!worker_) return;
    // The worker's closing notes are passed on before it is dropped.
    for (const auto& text : worker_->stop()) context_.note(text);
    worker_.reset();
}

std::optional<Instant> ArchivePart::due() const {
    if (!worker_ || !context_.logs_folder()) return std::nullopt;
    return worker_->due();
}

void ArchivePart::step(Instant now) {
    const auto& logs_folder = context_.logs_folder();
    const auto& config_folder = context_.config().config_folder.location;
    if (!worker_ || !logs_folder || !config_folder) return;
    // The followed log goes in so the worker leaves it alone; step also needs a config folder for
    // the names file's path.
    const ArchivePlace place{logs_folder->logs_folder, context_.followed_log(), names_file_path(*config_folder)};
    for (const auto& text : worker_->step(now, place)) context_.note(text);
}

std::optional<Problem> ArchivePart::problem() const {
    if (!worker_ || !worker_->problem()) return std::nullopt;
    return Problem{Problem::Kind::Other, *worker_->problem()};
}

std::optional<ArchiveStatus> ArchivePart::status() const {
    if (!worker_) return std::nullopt;
    return worker_->status();
}

}  // namespace corvane
