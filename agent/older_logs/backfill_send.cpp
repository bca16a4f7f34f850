// Sending the plan: each file from where the processor stands, in pieces,
// under a ".r" name when the processor holds something else under its own.
#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/older_logs/backfill_plan.h"
#include "agent/older_logs/backfill_runner.h"
#include "agent/upload/upload_names.h"
#include "platform/file_facts.h"

namespace corvane {

namespace {

// What the processor may already hold twice: sending starts this far before
// where it stands, and the overlap is checked there.
constexpr std::uint64_t resend_overlap = 65536;

// Every way a stop ends a step uses this same RunEnd.
RunEnd stopped() { return RunEnd{RunEnd::Kind::Stopped, "stopped"}; }

// Reads up to limit bytes; fewer only at the end of the log.
Result<std::string> read_piece(LogReader& reader, std::uint64_t limit) {
    // A single read may return fewer bytes than asked, so the loop reads until the piece is full
    // or a read returns 0. For example, a limit of 8 MiB with 3 MiB left in the log gives a 3 MiB
    // piece, and at the end of the log it gives an empty piece.
    std::string piece(limit, '\0');
    std::size_t have = 0;
    while (have < piece.size()) {
        auto read = reader.read(piece.data() + have, piece.size() - have);
        if (!read) return fail(read.error());
        if (*read == 0) break;
        have += *read;
    }
    piece.resize(have);
    return piece;
}

// Whether the log holds exactly bytes bytes.
Result<bool> holds_exactly(LogReader& reader, std::uint64_t bytes) {
    // A seek that lands short of the target means the log is shorter than that. Otherwise one more
    // byte is read: 0 bytes means the log ends exactly there. For example, with the processor
    // holding 1000 bytes, a 1000-byte log answers true and a 1200-byte log answers false.
    auto at = reader.seek(bytes);
    if (!at) return fail(at.error());
    if (*at != bytes) return false;
    char one = 0;
    auto more = reader.read(&one, 1);
    if (!more) return fail(more.error());
    return *more == 0;
}

}  // namespace

// Marks the path as announced so that renamed() doesn't announce it a second time. The progress
// path is copied as well because the log may have been found under a moved path. The note counts
// from 1.
void BackfillRunner::file_started(std::size_t index, std::uint64_t offset) {
    announced_[path_text(plan_[index].path)] = true;
    change([&](BackfillProgress& progress) {
        progress.plan[index].state = planned_log_state::Uploading{offset};
        progress.plan[index].path = plan_[index].path;
    });
    note(fmt::format("[{}/{}] uploading {}{}", index + 1, plan_.size(), path_text(plan_[index].path),
                     offset > 0 ? fmt::format(", carrying on from byte {}", offset) : std::string()));
}

// Every plan entry with this path is marked, and the pass-over is also added to the passed_over
// list that the handle reads.
void BackfillRunner::pass_over(const std::filesystem::path& path, PassOverReason reason) {
    note(fmt::format("  passed over {}: {}", path_text(path), reason.note_text()));
    change([&](BackfillProgress& progress) {
        for (auto& entry : progress.plan) {
            if (entry.path == path) entry.state = planned_log_state::PassedOver{reason};
        }
        progress.passed_over.push_back(PassedOver{path, reason});
    });
}

// The planned paths are saved before anything is sent, so a stopped run knows which files were
// still to go. upload_entry returns success when the session was replaced during the file. The
// inner loop then sends the same entry again, and ensure_pass adopts the new session first.
RunStep<> BackfillRunner::upload_plan() {
    state_.planned.clear();
    for (const auto& log : plan_) state_.planned.push_back(path_text(log.path));
    if (auto saved = save_state(); !saved) return saved;
    for (std::size_t index = 0; index < plan_.size(); ++index) {
        for (;;) {
            if (stopping()) return fail(stopped());
            auto done = upload_entry(index);
            if (!done) return done;
            // The session was replaced under the file: it starts over in the new one.
            if (passes_.session() == state_.session) break;
        }
    }
    state_.finished = true;
    return save_state();
}

// A refused sign-in ends the run, and any other failure to get a pass is retried. When the pass
// comes with a different session, the file records, rename counts and announcements of the old
// session are dropped, because they describe what the old session held. The page address is
// replaced only when the new session has one.
RunStep<> BackfillRunner::ensure_pass() {
    auto got = retried<void>([&]() -> Attempt<void> {
        auto result = passes_.get();
        if (result) return {};
        if (result.error().kind == ApiError::Kind::NotSignedIn) {
            return fail(RunEnd{RunEnd::Kind::SignInRefused, result.error().text()});
        }
        return fail(Temporary{result.error().text()});
    });
    if (!got) return got;
    if (passes_.session() && *passes_.session() != state_.session) {
        note(fmt::format("the backfill session {} is gone: carrying on in a new one, {}", state_.session,
                         *passes_.session()));
        state_.files.clear();
        state_.session = *passes_.session();
        if (passes_.session_visibility()) state_.visibility = *passes_.session_visibility();
        state_.dashboard_url = passes_.dashboard_url();
        announced_.clear();
        renames_.clear();
        change([&](BackfillProgress& progress) {
            progress.visibility = state_.visibility;
            if (state_.dashboard_url) progress.page_address = *state_.dashboard_url;
        });
        return save_state();
    }
    return {};
}

// A 401 renews the pass and asks once more; a second 401 is returned as temporary, so the caller
// retries with its waits. A 404 is read as an empty session. A missing session, any other status,
// or a 200 without a file list is temporary.
Attempt<std::vector<ProcessorFile>> BackfillRunner::list_session() {
    for (int attempt = 0;; ++attempt) {
        if (!passes_.session()) return fail(Temporary{"no backfill session"});
        const auto url = session_url(passes_.processor(), *passes_.session());
        auto answer = ask_for_listing(*http_, url, passes_.pass());
        if (!answer) return fail(Temporary{answer.error().text});
        if (answer->status == 401) {
            if (attempt > 0) return fail(Temporary{pass_refused_text(url, *answer)});
            auto renewed = passes_.renew();
            if (!renewed && renewed.error().kind == ApiError::Kind::NotSignedIn) {
                return fail(RunEnd{RunEnd::Kind::SignInRefused, renewed.error().text()});
            }
            if (!renewed) return fail(Temporary{renewed.error().text()});
            continue;
        }
        if (answer->status == 404) return std::vector<ProcessorFile>{};
        if (answer->status != 200) return fail(Temporary{fmt::format("asking {}: {}", url, status_text(*answer))});
        if (!answer->files) {
            return fail(Temporary{fmt::format("asking {}: 200 an answer this agent can't read (no list of files)", url)});
        }
        return std::move(*answer->files);
    }
}

// A file already recorded as done is passed over without asking the processor. A plain log that is
// gone is looked for elsewhere by its size; gzip logs are not looked for. The upload name is the
// recorded one, which may be an earlier rename, or else the plan's. If the session changed while
// listing, the function returns so that upload_plan sends the entry again.
RunStep<> BackfillRunner::upload_entry(std::size_t index) {
    if (auto pass = ensure_pass(); !pass) return pass;
    PlannedLog& log = plan_[index];
    if (const auto* kept = state_.file(path_text(log.path)); kept && kept->done) {
        pass_over(log.path, {PassOverKind::AlreadyInSession, {}});
        return {};
    }

    auto opened = LogReader::open(log.path, log.gzip);
    if (!opened && opened.error().gone() && !log.gzip) {
        if (auto moved = find_moved_log(log.path, log.size)) {
            note(fmt::format("{} was moved to {} by another program (such as Raider.IO's client): uploading it from "
                             "there",
                             path_text(log.path), path_text(*moved)));
            log.path = *moved;
            change([&](BackfillProgress& progress) { progress.plan[index].path = log.path; });
            opened = LogReader::open(log.path, log.gzip);
            if (!opened && opened.error().gone()) {
                pass_over(log.path, {PassOverKind::Gone, {}});
                return {};
            }
        } else {
            pass_over(log.path, {PassOverKind::Gone, {}});
            return {};
        }
    }
    if (!opened) {
        pass_over(log.path, {PassOverKind::Unreadable, opened.error().text});
        return {};
    }
    LogReader& reader = *opened;

    const std::string path = path_text(log.path);
    const std::string upload_name = state_.file(path) ? state_.file(path)->name : log.upload_name;
    auto listing = retried<std::vector<ProcessorFile>>([&] { return list_session(); });
    if (!listing) return fail(listing.error());
    if (passes_.session() != state_.session) return {};
    const auto match = std::find_if(listing->begin(), listing->end(),
                                    [&](const ProcessorFile& file) { return file.name == upload_name; });

    // The file's record is created on first need, with 0 bytes acknowledged, not done, and the
    // planned size.
    const auto kept_state = [&]() -> BackfillFileState& {
        if (!state_.file(path)) state_.files.push_back(BackfillFileState{path, upload_name, 0, false, log.size});
        return *state_.file(path);
    };

    RunStep<FileOutcome> outcome = FileOutcome{Sent{}};
    // When the processor holds a finished file under this name, a log of exactly that many bytes
    // is already uploaded. A log of any other length is sent again, whole, under a new name.
    if (match != listing->end() && match->finished) {
        auto exact = holds_exactly(reader, match->bytes);
        if (!exact) {
            pass_over(log.path, {PassOverKind::Unreadable, exact.error().text});
            return {};
        }
        if (*exact) {
            pass_over(log.path, {PassOverKind::AlreadyInSession, {}});
            BackfillFileState& kept = kept_state();
            kept.done = true;
            kept.acknowledged = match->bytes;
            if (auto saved = save_state(); !saved) return saved;
            record_backfilled(log);
            return {};
        }
        kept_state();
        outcome = FileOutcome{Rename{fmt::format(
            "the session has {} finished at byte {}, short of (or past) {}'s end: uploading it again, whole,",
            upload_name, match->bytes, path)}};
    } else {
        // An unlisted file starts at 0. A listed, unfinished one starts 65536 bytes before the
        // processor's count, or at 0 when the count is 65536 or less. For example, 200000 bytes
        // held gives a start at 134464.
        const std::uint64_t start =
            match == listing->end() ? 0 : (match->bytes > resend_overlap ? match->bytes - resend_overlap : 0);
        kept_state();
        if (auto saved = save_state(); !saved) return saved;
        file_started(index, start);
        outcome = send_file(index, reader, start);
    }

    // Each Rename picks a new name and sends the file again from byte 0. The loop stops on Sent or
    // Skipped, on a failure, or when renamed() passes the file over.
    for (;;) {
        if (!outcome) return fail(outcome.error());
        const auto* rename = std::get_if<Rename>(&*outcome);
        if (!rename) return {};
        auto new_name = renamed(index, rename->reason);
        if (!new_name) return fail(new_name.error());
        if (!*new_name) return {};
        outcome = send_file(index, reader, 0);
    }
}

// Renames are counted per path within this session, and the fifth passes the file over. The new
// name is chosen against the current listing so that it is not already in use. The name and the
// reset acknowledged count are saved before sending, so a crash carries on under the new name.
RunStep<std::optional<std::string>> BackfillRunner::renamed(std::size_t index, const std::string& reason) {
    const PlannedLog& log = plan_[index];
    const std::string path = path_text(log.path);
    if (++renames_[path] >= 5) {
        pass_over(log.path, {PassOverKind::RefusedByProcessor, fmt::format("renamed {} times in this session", 4)});
        return std::optional<std::string>();
    }
    auto listing = retried<std::vector<ProcessorFile>>([&] { return list_session(); });
    if (!listing) return fail(listing.error());
    std::set<std::string> in_use;
    for (const auto& file : *listing) in_use.insert(file.name);
    const std::string name = fresh_restarted_name(log.upload_name, in_use);
    note(fmt::format("{} as {}", reason, name));
    BackfillFileState* kept = state_.file(path);
    kept->name = name;
    kept->acknowledged = 0;
    if (auto saved = save_state(); !saved) return fail(saved.error());
    if (!announced_[path]) file_started(index, 0);
    return std::optional<std::string>(name);
}

// A seek that lands short of the starting offset means the processor holds more than the log, and
// leads to a rename. An empty piece means the end of the log: the offset is then the file's full
// length, recorded as done before the name is added to this run's uploads.
RunStep<BackfillRunner::FileOutcome> BackfillRunner::send_file(std::size_t index, LogReader& reader,
                                                               std::uint64_t offset) {
    const PlannedLog& log = plan_[index];
    const std::string path = path_text(log.path);
    const auto kept = [&]() -> BackfillFileState& { return *state_.file(path); };
    const auto unreadable = [&](const Error& error) -> RunStep<FileOutcome> {
        pass_over(log.path, {PassOverKind::Unreadable, error.text});
        return FileOutcome{Skipped{}};
    };
    const auto more_than_held = [&] {
        return FileOutcome{
            Rename{fmt::format("the processor has more of {} than {} holds: uploading it", kept().name, path)}};
    };

    auto position = reader.seek(offset);
    if (!position) return unreadable(position.error());
    if (*position < offset) return more_than_held();
    auto current = read_piece(reader, request_.piece_size);
    for (;;) {
        if (!current) return unreadable(current.error());
        if (current->empty()) {
            BackfillFileState& state = kept();
            state.done = true;
            state.acknowledged = offset;
            if (auto saved = save_state(); !saved) return fail(saved.error());
            record_backfilled(log);
            change([&](BackfillProgress& progress) { progress.plan[index].state = planned_log_state::Uploaded{offset}; });
            note(fmt::format("  done: {} ({} bytes)", path_text(log.path.filename()), offset));
            uploaded_names_.push_back(state.name);
            return FileOutcome{Sent{}};
        }
        // The next piece is read while this one may still be compressing ahead, and handed to the compressor as
        // soon as this one is done: it is compressed while this one is on its way, and the compressor, the slowest
        // part of catching up, never waits on a read.
        auto next = read_piece(reader, request_.piece_size);
        // The current piece is compressed first, and only then is the next one handed over to
        // start ahead.
        auto compressed = pieces_.compress(*current);
        if (!compressed) return fail(RunEnd{RunEnd::Kind::Failed, compressed.error().text});
        if (next && !next->empty()) pieces_.start_ahead(*next);

        const std::string name = kept().name;
        // A 401 renews the pass once. If the renewal brought a new session, the 401 answer is
        // returned so the caller sees the change. Usable answers are a 200 with a byte count, a
        // 409 with details, and 400, 413 or 415, which are refusals. Every other answer is
        // temporary and retried.
        auto answer = retried<ProcessorAnswer>([&]() -> Attempt<ProcessorAnswer> {
            for (int attempt = 0;; ++attempt) {
                if (stopping()) return fail(stopped());
                const auto url = file_url(passes_.processor(), *passes_.session(), name, offset);
                auto posted = post_piece(*http_, url, passes_.pass(), *compressed);
                if (!posted) return fail(Temporary{posted.error().text});
                const long status = posted->status;
                if (status == 401) {
                    if (attempt > 0) return fail(Temporary{pass_refused_text(url, *posted)});
                    auto renewed = passes_.renew();
                    if (!renewed && renewed.error().kind == ApiError::Kind::NotSignedIn) {
                        return fail(RunEnd{RunEnd::Kind::SignInRefused, renewed.error().text()});
                    }
                    if (!renewed) return fail(Temporary{renewed.error().text()});
                    if (passes_.session() != state_.session) return std::move(posted.value());
                    continue;
                }
                const bool usable = (status == 200 && posted->bytes) ||
                                    (status == 409 && (posted->differs || posted->finished || posted->bytes)) ||
                                    status == 400 || status == 413 || status == 415;
                if (!usable) return fail(Temporary{fmt::format("uploading to {}: {}", url, status_text(*posted))});
                return std::move(posted.value());
            }
        });
        if (!answer) return fail(answer.error());
        // The session was replaced: the entry starts over in the new one.
        if (passes_.session() != state_.session) return FileOutcome{Skipped{}};

        // The acknowledged count is the processor's own, while the offset moves by the piece's
        // size. The state is saved after every piece, so a stop loses at most the piece that was
        // on its way.
        if (answer->status == 200) {
            kept().acknowledged = *answer->bytes;
            offset += current->size();
            if (auto saved = save_state(); !saved) return fail(saved.error());
            change([&](BackfillProgress& progress) { progress.plan[index].state = planned_log_state::Uploading{offset}; });
            current = std::move(next);
            continue;
        }
        // A 409 that is neither "differs" nor "finished" gives the processor's position. Sending
        // goes back there and drops the piece read ahead; for example, an offset of 8 MiB against
        // 6 MiB held resends from 6 MiB.
        if (answer->status == 409) {
            if (answer->differs) {
                return FileOutcome{Rename{fmt::format("the processor has a different {}: uploading {}", name, path)}};
            }
            if (answer->finished) {
                return FileOutcome{Rename{
                    fmt::format("the processor finished {} part way: uploading {} again, whole,", name, path)}};
            }
            offset = *answer->bytes;
            position = reader.seek(offset);
            if (!position) return unreadable(position.error());
            if (*position < offset) return more_than_held();
            current = read_piece(reader, request_.piece_size);
            continue;
        }
        // Only 400, 413 and 415 reach this point, and each passes the file over as refused.
        pass_over(log.path, {PassOverKind::RefusedByProcessor, status_text(*answer)});
        return FileOutcome{Skipped{}};
    }
}

// When the file's facts can't be had, the entry records 0 bytes and no key. An unreadable list is
// started afresh, and a failed write is only noted: neither ends the run.
void BackfillRunner::record_backfilled(const PlannedLog& log) {
    BackfilledLog done{path_text(log.path), 0, std::nullopt, request_.user};
    if (const auto facts = platform::file_facts(log.path)) {
        done.bytes = facts->size;
        if (facts->created) done.key = key_text(log_key(facts->identity, *facts->created));
    }
    const auto path = backfilled_path(request_.config_folder);
    std::vector<BackfilledLog> logs;
    if (auto read = read_backfilled(path)) {
        logs = std::move(read.value());
    } else {
        note(fmt::format("{} couldn't be read ({}): started afresh", path_text(path), read.error().text));
    }
    add_backfilled(logs, std::move(done));
    if (auto written = write_backfilled(path, logs); !written) {
        note(fmt::format("couldn't note {} as uploaded in {}: {}", path_text(log.path), path_text(path),
                         written.error().text));
    }
}

}  // namespace corvane
