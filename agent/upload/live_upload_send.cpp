// A Data event at the front of the queue: one piece of it (or of the first
// line ahead of a followed log) goes to the processor per step, and the
// processor's answer moves the upload on, renames it, rewinds it or ends it.
// The event leaves the queue only once the processor holds all of it.
#include <fmt/format.h>

#include <algorithm>

#include "agent/base/text.h"
#include "agent/logs/log_end.h"
#include "agent/logs/log_key.h"
#include "agent/upload/live_upload.h"
#include "agent/upload/log_lines.h"
#include "agent/upload/upload_names.h"

namespace corvane {

namespace {

std::string reading_text(const std::filesystem::path& path, const platform::FileError& error) {
    return fmt::format("reading {}: {}", path_text(path), error.text);
}

// The log's version line ahead of byte `before`, when it has the length the
// processor's name says; a log that is gone has none.
Result<std::optional<std::string>> read_first_line(const std::filesystem::path& path, std::uint64_t before) {
    auto line = version_line_before(path, before);
    if (!line) {
        if (line.error().gone()) return std::optional<std::string>{};
        return fail_text(reading_text(path, line.error()));
    }
    return std::move(line.value());
}

}  // namespace

Status LiveUpload::handle_data(UploadNotes& notes) {
    if (!upload_ || upload_->skip) {
        queue_.pop_front();
        return {};
    }
    auto& upload = *upload_;
    if (upload.acknowledged < upload.prefix) return send_first_line(notes);
    if (upload.check_start) return check_copy_start(notes);

    const auto& data = std::get<follow_event::Data>(queue_.front());
    const std::uint64_t end = data.offset + data.bytes.size();
    upload.given_to = std::max(upload.given_to, end);
    const std::uint64_t at = upload.sent_to;
    if (at >= end) {
        queue_.pop_front();
        return {};
    }
    if (at < data.offset) {
        rewind(at, notes);
        return {};
    }
    return send_piece(queued_piece_at(at), upload.upload_offset(at), true, notes);
}

// Before adding to a whole log's copy, the log's first line goes to the
// processor again at offset 0: a processor that holds another log's bytes
// there answers that it differs, and the log goes up again under a fresh
// name instead of being mixed into the other's copy.
Status LiveUpload::check_copy_start(UploadNotes& notes) {
    auto& upload = *upload_;
    auto line = first_line_of(upload.path, std::min<std::uint64_t>(upload.acknowledged, first_line_limit));
    if (!line && !line.error().gone()) return fail_text(reading_text(upload.path, line.error()));
    upload.check_start = false;
    if (!line || line->empty()) return {};
    auto checked = send_piece(*line, 0, false, notes);
    if (!checked) upload_->check_start = true;
    return checked;
}

// The piece that starts at log byte `at` of the Data event at the front of
// the queue, or of the one queued right behind it when `at` is where the
// front one ends; empty when neither holds that byte.
std::string_view LiveUpload::queued_piece_at(std::uint64_t at) const {
    for (std::size_t index = 0; index < std::min<std::size_t>(queue_.size(), 2); ++index) {
        const auto* data = std::get_if<follow_event::Data>(&queue_[index]);
        if (data == nullptr) return {};
        if (at >= data->offset && at < data->offset + data->bytes.size()) {
            return std::string_view(data->bytes).substr(static_cast<std::size_t>(at - data->offset), piece_limit);
        }
    }
    return {};
}

// The processor lacks some of the line a followed log is sent behind: the
// rest of it goes first. A resumed upload reads the line back from the log.
Status LiveUpload::send_first_line(UploadNotes& notes) {
    auto& upload = *upload_;
    if (!upload.first_line) {
        auto line = read_first_line(upload.path, upload.from);
        if (!line) return fail(line.error());
        if (*line && (*line)->size() == upload.prefix) upload.first_line = std::move(**line);
    }
    if (upload.first_line && upload.acknowledged < upload.first_line->size()) {
        const std::string rest = upload.first_line->substr(static_cast<std::size_t>(upload.acknowledged));
        return send_piece(rest, upload.acknowledged, false, notes);
    }
    notes.push_back({UploadNote::Kind::Plain,
                     fmt::format("the processor's {} is missing its first line, which this agent no longer has: "
                                 "skipping the rest of it",
                                 upload.name)});
    upload.skip = true;
    return {};
}

Status LiveUpload::send_piece(std::string_view bytes, std::uint64_t offset, bool log_data, UploadNotes& notes) {
    if (auto got = session_call(&ServerPasses::get); !got) return got;
    if (session_changed_) {
        announce_again();
        return {};
    }
    auto compressed = pieces_.compress(bytes);
    if (!compressed) return fail(compressed.error());
    const std::uint64_t length = bytes.size();
    // The piece that follows this one once the processor holds it.
    if (log_data) {
        if (const auto next = queued_piece_at(upload_->sent_to + length); !next.empty()) pieces_.start_ahead(next);
    }

    upload_->sent_high = std::max(upload_->sent_high, offset + length);
    std::string url;
    Result<ProcessorAnswer> answer = fail_text("");
    for (int attempt = 0;; ++attempt) {
        url = file_url(passes_.processor(), *passes_.session(), upload_->name, offset);
        answer = post_piece(*http_, url, passes_.pass(), *compressed);
        if (!answer) return fail(answer.error());
        if (answer->status != 401) break;
        if (attempt > 0) return fail_text(pass_refused_text(url, *answer));
        if (auto renewed = session_call(&ServerPasses::renew); !renewed) return renewed;
        if (session_changed_) {
            announce_again();
            return {};
        }
    }

    auto& upload = *upload_;
    if ((answer->status == 200 || answer->status == 409) && answer->bytes && *answer->bytes > upload.sent_high) {
        return answered_beyond(*answer->bytes, url, notes);
    }
    if (answer->status == 200 && answer->bytes) {
        last_accepted_ = clock_.wall();
        any_accepted_ = true;
        upload.distrusted = false;
        upload.acknowledged = *answer->bytes;
        if (log_data) {
            const std::uint64_t piece_end = upload.sent_to + length;
            // A processor holding other than what was just sent is believed:
            // sending goes on from where it stands.
            upload.sent_to = *answer->bytes == upload.upload_offset(piece_end) ? piece_end : upload.processor_stands();
        }
        if (upload.whole() && upload.key) {
            names_.set_stored(*passes_.session(), key_text(*upload.key), upload.name, *answer->bytes);
        }
        return {};
    }
    if (answer->status == 409) {
        if (answer->differs) return answered_differs(notes);
        if (answer->finished) {
            notes.push_back({UploadNote::Kind::Plain,
                             fmt::format("the processor has {} as finished: skipping the rest of it", upload.name)});
            upload.skip = true;
            return {};
        }
        if (answer->bytes) {
            upload.acknowledged = *answer->bytes;
            rewind(upload.processor_stands(), notes);
            return {};
        }
    }
    return fail_text(fmt::format("uploading to {}: {}", url, status_text(*answer)));
}

// The processor says it holds more of the upload than was ever sent to it.
// Its listing of the session says where it really stands; when that can't be
// believed either, the log goes up again under a new name, as for a copy it
// can't continue. A processor that does it again under the new name gets the
// piece again after the back-off.
Status LiveUpload::answered_beyond(std::uint64_t claimed, const std::string& url, UploadNotes& notes) {
    auto& upload = *upload_;
    const auto beyond_text = fmt::format("uploading to {}: the processor says it holds {} bytes, more than the {} sent",
                                         url, claimed, upload.sent_high);
    if (upload.distrusted) return fail_text(beyond_text);
    upload.distrusted = true;
    notes.push_back({UploadNote::Kind::Plain, fmt::format("{}: asking it where {} stands", beyond_text, upload.name)});
    auto files = list_session();
    if (!files) return fail(files.error());
    for (const auto& file : *files) {
        if (file.name != upload.name || file.bytes > upload.sent_high) continue;
        upload.acknowledged = file.bytes;
        rewind(upload.processor_stands(), notes);
        return {};
    }
    return start_afresh(upload.sent_to, fmt::format("the processor's {} can't be trusted", upload.name), notes);
}

// The processor holds another file under the upload's name.
Status LiveUpload::answered_differs(UploadNotes& notes) {
    auto& upload = *upload_;
    return start_afresh(std::max(upload.sent_to, upload.processor_stands()),
                        fmt::format("the processor has a different {}", upload.name), notes);
}

// A whole log goes up again from its start under a fresh ".r" name; a
// followed log is followed afresh from the first line start at or after
// byte `at_least`, behind its version line, under a new ".f" name.
Status LiveUpload::start_afresh(std::uint64_t at_least, const std::string& why, UploadNotes& notes) {
    auto& upload = *upload_;
    const auto path = path_text(upload.path);
    const auto file_name = path_text(upload.path.filename());
    upload.sent_high = 0;
    if (upload.prefix == 0) {
        if (upload.key) names_.forget_stored(key_text(*upload.key));
        upload.name = fresh_restarted_name(file_name, names_in_use_);
        names_in_use_.insert(upload.name);
        notes.push_back({UploadNote::Kind::Plain, fmt::format("{}: uploading {} again as {}", why, path, upload.name)});
        upload.acknowledged = 0;
        record_name(notes);
        rewind(0, notes);
        return {};
    }

    std::uint64_t from = at_least;
    auto line = fresh_first_line(from);
    if (!line) return fail(line.error());
    const std::string name = *line ? followed_name(file_name, from, (*line)->size()) : std::string();
    if (!*line || names_in_use_.contains(name)) {
        notes.push_back({UploadNote::Kind::Plain,
                         fmt::format("{}, and {} can't be followed afresh from byte {}: skipping the rest of it", why,
                                     path, from)});
        upload.skip = true;
        return {};
    }
    names_in_use_.insert(name);
    notes.push_back(
        {UploadNote::Kind::Plain, fmt::format("{}: uploading {} from byte {} as {}", why, path, from, name)});
    upload.name = name;
    upload.acknowledged = 0;
    upload.from = from;
    upload.prefix = (*line)->size();
    upload.first_line = std::move(*line);
    record_name(notes);
    rewind(from, notes);
    return {};
}

// Where a followed log is followed afresh: `from` moves on to the next line
// start, and the version line is the last one before it (the old line when
// none is found there).
Result<std::optional<std::string>> LiveUpload::fresh_first_line(std::uint64_t& from) {
    const auto& upload = *upload_;
    if (auto start = next_line_start(upload.path, from)) {
        from = *start;
    } else if (!start.error().gone()) {
        return fail_text(reading_text(upload.path, start.error()));
    }
    auto line = read_first_line(upload.path, from);
    if (!line) return fail(line.error());
    if (!*line) return upload.first_line;
    return std::move(line.value());
}

// The session changed under the current log (the server ended it): the log
// is announced again, so that the new session's listing decides where it
// resumes and under which name.
void LiveUpload::announce_again() {
    const auto& upload = *upload_;
    follow_event::NewLog event{upload.key, upload.path, upload.from, upload.first_line, false};
    if (upload.prefix > 0 && !event.first_line) {
        if (auto line = read_first_line(upload.path, upload.from); line && *line && (*line)->size() == upload.prefix) {
            event.first_line = std::move(**line);
        }
    }
    queue_.emplace_front(QueuedLog{std::move(event), upload.number});
}

}  // namespace corvane
