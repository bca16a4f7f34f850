// The archive worker inside the service: created while archive_after_minutes
// is set, replaced only when the minimum age changes, stepped while a logs
// folder is known, and stopped (its pass's notes said) when archiving is
// turned off or the service quits.
#include "agent/logs/archive_candidates.h"
#include "agent/service/service_impl.h"
#include "agent/upload/names_file.h"

namespace corvane {

void Service::Impl::apply_archive_setting() {
    if (!settings.archive_after_minutes) {
        stop_archive();
        return;
    }
    const Duration minimum_age = minimum_age_of_minutes(*settings.archive_after_minutes);
    if (archive && archive->settings().minimum_age == minimum_age) return;
    stop_archive();
    archive = std::make_unique<ArchiveWorker>(
        ArchiveWorker::Settings{minimum_age, std::chrono::seconds(600), config.archive_tunable}, config.clock);
}

void Service::Impl::stop_archive() {
    if (!archive) return;
    for (const auto& text : archive->stop()) note(text);
    archive.reset();
}

void Service::Impl::step_archive(Instant now) {
    if (!archive || !logs_folder || !config.config_folder.location) return;
    std::optional<std::filesystem::path> followed;
    if (live_upload && live_upload->current()) {
        followed = live_upload->current()->path;
    } else if (activity_follower) {
        followed = activity_follower->current_path();
    }
    const ArchivePlace place{logs_folder->logs_folder, followed, names_file_path(*config.config_folder.location)};
    for (const auto& text : archive->step(now, place)) note(text);
}

}  // namespace corvane
