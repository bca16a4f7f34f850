/*
 * Reads one account file, checks it against what was already sent and sends it gzip-compressed,
 * reporting expected failures as a SendOutcome. It runs on the send thread and reads and writes
 * character-data.json itself: once to give the account an id and see what was sent, and again
 * after the server accepts the file, to record the send.
 */
#include "agent/character/character_data_upload.h"

#include <fmt/format.h>

#include <mutex>
#include <thread>

#include "agent/base/overloaded.h"
#include "agent/character/account_files.h"
#include "agent/character/character_data_state.h"
#include "agent/character/character_send.h"
#include "agent/config/config_folders.h"
#include "platform/file_facts.h"
#include "platform/named_thread.h"

namespace corvane {

namespace {

constexpr Duration in_flight_poll = std::chrono::milliseconds(200);
constexpr Duration longest_backoff = std::chrono::seconds(300);

using Kind = CharacterDataProblem::Kind;

// Rounds up twice, first to whole seconds and then to whole minutes: 61 s gives 2, 60 s gives 1,
// and 0.5 s gives 1.
std::string minutes_text(Duration wait) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return std::to_string((seconds + 59) / 60);
}

}  // namespace

// changed stays true until a send ends as Sent, AlreadySent or Refused; first_seen restarts the
// settle time whenever the modification time moves.
struct CharacterDataUpload::Tracked {
    std::filesystem::path path;
    std::optional<WallTime> modified;  // none: never read
    Instant first_seen{};              // when this modification time was first seen
    bool changed = false;
    std::optional<Instant> retry_at;
    std::optional<CharacterDataProblem> problem;
    std::optional<std::string> refused_sha256;  // kept in memory only
};

struct CharacterDataUpload::InFlight {
    // The slot is on the heap and shared with the thread's lambda. std::mutex can't be moved, so
    // this keeps InFlight movable for step, and the thread still writes to the same slot.
    struct Slot {
        std::mutex mutex;
        std::optional<SendOutcome> outcome;
    };
    std::string account;
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();
    std::thread thread;

    // Ready once the thread, or start_send when no thread could start, has stored an outcome.
    bool finished() const {
        std::lock_guard lock(slot->mutex);
        return slot->outcome.has_value();
    }
};

CharacterDataUpload::CharacterDataUpload(Options options, Host host)
    : options_(std::move(options)), host_(std::move(host)) {}

CharacterDataUpload::~CharacterDataUpload() {
    // The send finishes and records what it sent; nobody is left to hear of it.
    if (in_flight_ && in_flight_->thread.joinable()) in_flight_->thread.join();
}

void CharacterDataUpload::mark_changed() { forced_ = true; }

void CharacterDataUpload::set_watched(bool watched) {
    // A watch that ended may have missed a change, and the next look is a long way off.
    if (watched_ && !watched) forced_ = true;
    watched_ = watched;
}

bool CharacterDataUpload::enabled() const { return host_.sharing() == true && host_.credentials().has_value(); }

std::optional<Instant> CharacterDataUpload::due(Instant now) const {
    // A change in enabled since the last step also counts as due now, so turning sharing on or
    // signing in takes effect at once.
    if (forced_ || enabled() != last_enabled_) return now;
    // While a send runs, this polls every 200 ms until its outcome is there, before any other
    // reason is looked at.
    if (in_flight_) return in_flight_->finished() ? now : now + in_flight_poll;
    if (!last_enabled_) return std::nullopt;
    std::optional<Instant> earliest = next_rescan_;
    // With a pass-wide problem no send can start, so only the next rescan is due.
    if (pass_problem_) return earliest;
    for (const auto& [account, file] : tracked_) {
        if (!file.changed) continue;
        // A changed file is due once the settle time since its modification time was first seen
        // has passed, or at its retry time if that is later. For example, first seen at t, settle
        // 5 s and retry at t+8 s give t+8 s.
        Instant at = file.first_seen + options_.settle;
        if (file.retry_at && *file.retry_at > at) at = *file.retry_at;
        keep_earliest(earliest, at);
    }
    return earliest;
}

void CharacterDataUpload::step(Instant now) {
    // Cleared at the start, so only a request made after this point forces another pass.
    forced_ = false;
    std::optional<std::string> refused_token;
    if (in_flight_ && in_flight_->finished()) {
        // A send whose thread the system refused has its outcome and no thread.
        if (in_flight_->thread.joinable()) in_flight_->thread.join();
        // The flight is moved out and in_flight_ is cleared before the outcome is applied, so
        // start_send below may begin the next send in this same step.
        InFlight done = std::move(*in_flight_);
        in_flight_.reset();
        auto outcome = std::move(*done.slot->outcome);
        if (const auto* failed = std::get_if<send_outcome::Failed>(&outcome);
            failed && failed->kind == send_outcome::Failed::Kind::NotSignedIn) {
            // Only remembered here; token_refused is called at the end of the step, after the
            // outcome and the rest of the pass are applied.
            refused_token = failed->refused_token;
        }
        // A file no longer listed still gets its outcome counted; its tracking is dropped below.
        auto found = tracked_.find(done.account);
        Tracked gone;
        // A throwaway entry takes the changes for an account dropped from the listing, while
        // backoff_ and last_upload_ still change.
        Tracked& file = found != tracked_.end() ? found->second : gone;
        std::visit(Overloaded{
                       [&](const send_outcome::Sent& sent) {
                           // Success resets the backoff to 1 s for whichever file fails next.
                           backoff_ = std::chrono::seconds(1);
                           file.changed = false;
                           file.retry_at.reset();
                           file.refused_sha256.reset();
                           if (!last_upload_ || sent.at > *last_upload_) last_upload_ = sent.at;
                           host_.note(fmt::format("character data sent: account file {} ({} bytes, sha256 {})",
                                                  sent.file_id.substr(0, 8), sent.size, sent.sha256.substr(0, 8)));
                           file.problem.reset();
                           // The server took the file even when recording it locally failed, so
                           // the file stops being changed and only shows a problem.
                           if (sent.record_error)
                               set_problem(file, CharacterDataProblem{Kind::Other, *sent.record_error});
                       },
                       [&](const send_outcome::AlreadySent&) {
                           file.changed = false;
                           file.retry_at.reset();
                           file.problem.reset();
                       },
                       [&](const send_outcome::Changed&) { file.retry_at = now + options_.settle; },
                       [&](const send_outcome::TooManyUploads& too_many) {
                           file.retry_at = now + too_many.wait;
                           set_problem(file, CharacterDataProblem{
                                                 Kind::Retrying,
                                                 fmt::format("too many uploads this hour: trying again in {} minutes",
                                                             minutes_text(too_many.wait))});
                       },
                       [&](const send_outcome::Failed& failed) {
                           using Failed = send_outcome::Failed;
                           switch (failed.kind) {
                               // Waits the current backoff without doubling it.
                               case Failed::Kind::NotSignedIn:
                                   // The owner settles the sign-in; meanwhile the file waits as after a failure.
                                   file.retry_at = now + backoff_;
                                   break;
                               case Failed::Kind::Refused:
                                   file.changed = false;
                                   file.retry_at.reset();
                                   // Keeps the refused bytes' hash so the same bytes aren't
                                   // offered again. changed is cleared, so nothing retries until
                                   // the modification time moves.
                                   file.refused_sha256 = failed.refused_sha256;
                                   set_problem(file, CharacterDataProblem{Kind::Refused, failed.text});
                                   break;
                               case Failed::Kind::Unreachable:
                               case Failed::Kind::Other:
                                   file.retry_at = now + backoff_;
                                   // Doubles after each such failure up to 300 s, giving waits of
                                   // 1, 2, 4 and so on to 256, then 300 s; one backoff is shared
                                   // by all files.
                                   backoff_ = std::min(backoff_ * 2, longest_backoff);
                                   set_problem(file, CharacterDataProblem{failed.kind == Failed::Kind::Unreachable
                                                                              ? Kind::Retrying
                                                                              : Kind::Other,
                                                                          failed.text});
                                   break;
                           }
                       },
                   },
                   outcome);
    }

    const bool sharing = host_.sharing() == true;
    const auto credentials = host_.credentials();
    // Sharing must be explicitly true; an absent choice counts as off.
    last_enabled_ = sharing && credentials.has_value();
    // Rescan runs on every step. With sharing off it lists nothing, which drops every Tracked
    // entry and its problem.
    rescan(now, sharing);
    if (last_enabled_) {
        // The next rescan comes after 1 s, or after 60 s while the owner watches the files.
        next_rescan_ = now + (watched_ ? watched_rescan_interval : rescan_interval);
        read_state(*credentials);
        // One send at a time, and none while read_state found a pass problem. start_send relies on
        // config_folder, which read_state has checked by then.
        if (!in_flight_ && !pass_problem_) start_send(now, *credentials);
    } else {
        next_rescan_.reset();
    }
    if (refused_token && host_.token_refused) host_.token_refused(*refused_token);
}

void CharacterDataUpload::rescan(Instant now, bool sharing) {
    const auto logs = host_.logs_folder();
    const auto files = logs && sharing ? list_account_files(*logs) : std::vector<AccountFile>{};
    std::map<std::string, Tracked> kept;
    for (const auto& listed : files) {
        auto found = tracked_.find(listed.account);
        // Known accounts keep their entry. A new one starts with no modification time, so its
        // first successful file_facts marks it changed.
        Tracked file = found != tracked_.end() ? std::move(found->second) : Tracked{};
        file.path = listed.path;
        // If file_facts fails, the entry is kept as it was and no change is marked.
        if (auto facts = platform::file_facts(listed.path); facts && file.modified != facts->modified) {
            file.modified = facts->modified;
            file.first_seen = now;
            file.changed = true;
        }
        kept.emplace(listed.account, std::move(file));
    }
    tracked_ = std::move(kept);
}

void CharacterDataUpload::read_state(const Credentials& credentials) {
    std::optional<CharacterDataProblem> problem;
    if (!options_.config_folder) {
        problem = CharacterDataProblem{Kind::Other, no_config_folder_text()};
    } else if (auto state = read_character_data_state(character_data_state_path(*options_.config_folder)); !state) {
        problem = CharacterDataProblem{Kind::Other, state.error().text()};
    } else {
        for (const auto& [account, file] : tracked_) {
            const auto id = state->ids.find(account);
            if (id == state->ids.end()) continue;
            const SentRecord* newest = state->newest(credentials.server, credentials.user.id, id->second);
            if (!newest) continue;
            // Only the newest record per account for the current server and user counts, and
            // last_upload_ only ever moves later.
            const WallTime at = wall_time_of_unix_seconds(newest->at);
            if (!last_upload_ || at > *last_upload_) last_upload_ = at;
        }
    }
    // Noted only when the problem differs from the last pass's, so a lasting problem is noted
    // once.
    if (problem && problem != pass_problem_) host_.note("character data: " + problem->text);
    pass_problem_ = std::move(problem);
}

void CharacterDataUpload::start_send(Instant now, const Credentials& credentials) {
    for (auto& [account, file] : tracked_) {
        // Accounts are tried in name order, and the first one past its settle and retry times is
        // sent; the loop returns after starting it.
        if (!file.changed || !file.modified || now < file.first_seen + options_.settle) continue;
        if (file.retry_at && now < *file.retry_at) continue;
        auto flight = std::make_unique<InFlight>();
        flight->account = account;
        // config_folder is set here, since read_state left no pass problem; the thread gets its
        // own copy of everything it uses.
        CharacterSend send{options_.api,        credentials,   character_data_state_path(*options_.config_folder),
                           file.path,           account,       *file.modified,
                           file.refused_sha256, options_.clock};
        auto started =
            platform::start_named_thread("corvane-character-data", [slot = flight->slot, send = std::move(send)] {
                // Starts as a failure, so an exception from send_character_file still leaves an
                // outcome and the step can finish the flight.
                SendOutcome outcome =
                    send_outcome::Failed{send_outcome::Failed::Kind::Other, "sending it failed unexpectedly", {}, {}};
                try {
                    outcome = send_character_file(send);
                } catch (...) {
                }
                std::lock_guard lock(slot->mutex);
                slot->outcome = std::move(outcome);
            });
        if (started) {
            flight->thread = std::move(*started);
        } else {
            // When no thread could start, the outcome is stored at once; the next step sees the
            // flight as finished with no thread to join.
            std::lock_guard lock(flight->slot->mutex);
            flight->slot->outcome =
                send_outcome::Failed{send_outcome::Failed::Kind::Other, "sending it failed unexpectedly", {}, {}};
        }
        in_flight_ = std::move(flight);
        return;
    }
}

void CharacterDataUpload::set_problem(Tracked& file, std::optional<CharacterDataProblem> problem) {
    // A note goes out only when the problem differs from the file's current one, so a repeated
    // failure isn't noted again.
    if (problem && problem != file.problem) {
        switch (problem->kind) {
            case Kind::Retrying:
                host_.note(fmt::format("character data not sent: {}; retrying", problem->text));
                break;
            case Kind::Refused:
                host_.note(fmt::format("character data refused by the server: {}", problem->text));
                break;
            case Kind::Other:
                host_.note(fmt::format("character data: {}", problem->text));
                break;
        }
    }
    file.problem = std::move(problem);
}

CharacterDataStatus CharacterDataUpload::status() const {
    CharacterDataStatus status;
    // A pass-wide problem wins; otherwise the first file with a problem, in account name order.
    status.problem = pass_problem_;
    if (!status.problem) {
        for (const auto& [account, file] : tracked_) {
            if (file.problem) {
                status.problem = file.problem;
                break;
            }
        }
    }
    status.account_files = tracked_.size();
    status.last_upload = last_upload_;
    status.sharing = host_.sharing();
    return status;
}

}  // namespace corvane
