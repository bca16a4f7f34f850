// The run's frame: the lock, carrying on, planning, the session, the end.
#include "agent/older_logs/backfill_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <thread>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "agent/older_logs/backfill_plan.h"
#include "platform/file_lock.h"
#include "platform/named_thread.h"

namespace corvane {

namespace {

// The run's waits are cut into slices of this length. A wait of 1 s is about 20 slices, and a stop
// is checked before each one.
constexpr Duration wait_slice = std::chrono::milliseconds(50);
// Retry waits start at 1 s and double up to this cap: 1, 2, 4, 8, 16, then 30 s every time after
// that, because 32 is cut to 30.
constexpr Duration longest_wait = std::chrono::seconds(30);
// The lock is tried this many times, with 100 ms sleeps in between (about 200 ms in all), before
// the run reports that another upload holds it.
constexpr int lock_tries = 3;

std::optional<std::string> web_address(const std::optional<std::string>& address) {
    if (address && (starts_with_ignoring_case(*address, "https://") || starts_with_ignoring_case(*address, "http://"))) {
        return address;
    }
    return std::nullopt;
}

}  // namespace

// A missing file, or an error while checking for it, answers false without trying the lock.
// Otherwise the lock is tried here, and only the LockHeldByAnother outcome counts; a lock error
// also answers false.
bool another_backfill_runs(const std::filesystem::path& config_folder) {
    const auto path = backfill_lock_path(config_folder);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return false;
    const auto attempt = platform::try_lock_file(path);
    return std::holds_alternative<platform::LockHeldByAnother>(attempt);
}

// carrying_on is set before the thread exists, so the first take_progress already shows it. The
// thread's lambda holds its own shared pointers to the progress and the stop flag, so both outlive
// this handle if the thread is detached. The runner itself is built on the new thread.
BackfillRun::BackfillRun(BackfillRequest request, std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)),
      shared_(std::make_shared<SharedBackfillProgress>()),
      stop_(std::make_shared<std::atomic<bool>>(false)) {
    shared_->progress.carrying_on = request.carry_on;
    auto started = platform::start_named_thread(
        "corvane-backfill", [request = std::move(request), clock = clock_, shared = shared_, stop = stop_]() mutable {
            BackfillRunner runner(std::move(request), *clock, shared, stop);
            runner.run();
        });
    if (started) {
        thread_ = std::move(*started);
        return;
    }
    // A run that can't have its thread ends before it begins, told like any other failed start.
    const std::string text = fmt::format("starting its thread: {}", started.error().text);
    // A failed start writes Failed directly, because no runner exists to call end().
    std::lock_guard lock(shared_->mutex);
    shared_->progress.notes.push_back(fmt::format("couldn't start the upload: {}", text));
    shared_->progress.status = backfill_status::Failed{text};
}

// Asking for the stop first lets a running thread begin winding down. A finished thread is joined;
// one still in a request is detached, and the pointers it captured keep what it uses alive.
BackfillRun::~BackfillRun() {
    stop(false);
    if (!thread_.joinable()) return;
    if (finished()) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

// The aggregate copies the progress first and then moves the notes out, so the copy's own notes
// are cleared. The shared list is cleared as well, because a moved-from vector's contents are
// unspecified. Each note is handed out by exactly one call.
BackfillRun::Taken BackfillRun::take_progress() {
    std::lock_guard lock(shared_->mutex);
    Taken taken{shared_->progress, std::move(shared_->progress.notes)};
    taken.progress.notes.clear();
    shared_->progress.notes.clear();
    return taken;
}

// signed_out and cancelling are written under the lock before the flag is set. A runner that sees
// the flag and then reads signed_out under the same lock therefore reads this call's value.
// cancelling is set only while the status is still a running one.
void BackfillRun::stop(bool signed_out) {
    if (stop_asked_.exchange(true)) return;
    std::lock_guard lock(shared_->mutex);
    shared_->progress.signed_out = signed_out;
    if (is_running(shared_->progress.status)) shared_->progress.cancelling = true;
    stop_->store(true);
}

bool BackfillRun::finished() {
    std::lock_guard lock(shared_->mutex);
    return !is_running(shared_->progress.status);
}

// Does nothing when the thread was never started or has been detached.
void BackfillRun::join() {
    if (thread_.joinable()) thread_.join();
}

// passes_ is built from request_'s client, token, override and visibility. It relies on request_
// and clock_ being declared before it, since members are initialised in declaration order.
BackfillRunner::BackfillRunner(BackfillRequest request, const Clock& clock,
                               std::shared_ptr<SharedBackfillProgress> shared, std::shared_ptr<std::atomic<bool>> stop)
    : request_(std::move(request)),
      clock_(clock),
      shared_(std::move(shared)),
      stop_(std::move(stop)),
      http_(request_.client.http()),
      passes_(request_.client, request_.token, clock_,
              ServerPasses::Options{request_.processor_override, request_.visibility}),
      state_path_(backfill_state_path(request_.config_folder)) {}

// Notes pile up in the shared progress until take_progress drains them.
void BackfillRunner::note(std::string text) {
    change([&](BackfillProgress& progress) { progress.notes.push_back(std::move(text)); });
}

// Every write the runner makes to the shared progress goes through here, under the handle's mutex.
void BackfillRunner::change(const std::function<void(BackfillProgress&)>& apply) {
    std::lock_guard lock(shared_->mutex);
    apply(shared_->progress);
}

// Clears retrying together with setting the status, so a run that has ended never still shows
// itself as retrying.
void BackfillRunner::end(BackfillStatus status) {
    change([&](BackfillProgress& progress) {
        progress.status = std::move(status);
        progress.retrying = false;
    });
}

// Each sleep is the smaller of one slice and the time left, so a 120 ms wait sleeps 50, 50 and 20
// ms. The final check means a stop that arrives during the last slice still returns false.
bool BackfillRunner::wait(Duration how_long) {
    const Instant until = clock_.now() + how_long;
    while (clock_.now() < until) {
        if (stopping()) return false;
        std::this_thread::sleep_for(std::min(wait_slice, until - clock_.now()));
    }
    return !stopping();
}

// Only the first note of each distinct failure text is written, so repeats of the same failure
// stay quiet. For example, failures A, A, B give "A; retrying" once and then "B; retrying", with
// waits of 1, 2 and 4 s. A success after failures notes "recovered" and resets the wait to 1 s. A
// RunEnd error is never retried.
template <class T>
RunStep<T> BackfillRunner::retried(const std::function<Attempt<T>()>& attempt) {
    for (;;) {
        if (stopping()) return fail(RunEnd{RunEnd::Kind::Stopped, "stopped"});
        auto tried = attempt();
        if (tried) {
            if (failing_) {
                failing_.reset();
                note("recovered");
                change([](BackfillProgress& progress) { progress.retrying = false; });
            }
            next_wait_ = std::chrono::seconds(1);
            if constexpr (std::is_void_v<T>) {
                return {};
            } else {
                return std::move(tried.value());
            }
        }
        if (const auto* end = std::get_if<RunEnd>(&tried.error())) return fail(*end);
        const std::string& text = std::get<Temporary>(tried.error()).text;
        if (failing_ != text) {
            note(fmt::format("{}; retrying", text));
            change([](BackfillProgress& progress) { progress.retrying = true; });
        }
        failing_ = text;
        if (!wait(next_wait_)) return fail(RunEnd{RunEnd::Kind::Stopped, "stopped"});
        next_wait_ = std::min(longest_wait, next_wait_ * 2);
    }
}

// The template is defined in this file but also called from backfill_send.cpp, so these three
// instantiations are the only result types available to callers.
template RunStep<> BackfillRunner::retried<void>(const std::function<Attempt<void>()>&);
template RunStep<std::vector<ProcessorFile>> BackfillRunner::retried<std::vector<ProcessorFile>>(
    const std::function<Attempt<std::vector<ProcessorFile>>()>&);
template RunStep<ProcessorAnswer> BackfillRunner::retried<ProcessorAnswer>(
    const std::function<Attempt<ProcessorAnswer>()>&);

Status BackfillRunner::write_state() {
    if (auto written = write_backfill_state(state_path_, state_); !written) {
        return fail_text(fmt::format("keeping the backfill's progress in {}: {}", path_text(state_path_),
                                     written.error().text));
    }
    return {};
}

// Any failed write of the progress file ends the run as Failed, so sending never carries on past
// progress that could not be kept.
RunStep<> BackfillRunner::save_state() {
    if (auto written = write_state(); !written) return fail(RunEnd{RunEnd::Kind::Failed, written.error().text});
    return {};
}

// An error while creating the folder is ignored here; it shows up when the lock is tried. The lock
// lives in this scope and is therefore held for the whole of run_locked. Each try has three
// outcomes: the lock is held, an error ends the run as Failed, or another holder has it, which is
// retried until lock_tries.
void BackfillRunner::run() {
    const auto lock_path = backfill_lock_path(request_.config_folder);
    std::error_code error;
    std::filesystem::create_directories(request_.config_folder, error);
    std::optional<platform::FileLock> lock;
    for (int attempt = 1; !lock; ++attempt) {
        auto tried = platform::try_lock_file(lock_path);
        if (auto* held = std::get_if<platform::FileLock>(&tried)) {
            lock.emplace(std::move(*held));
        } else if (const auto* failure = std::get_if<Error>(&tried)) {
            const std::string text = fmt::format("taking {}: {}", path_text(lock_path), failure->text);
            note(fmt::format("couldn't start the upload: {}", text));
            return end(backfill_status::Failed{text});
        } else if (attempt == lock_tries) {
            note("uploading older logs: another upload is running (corvane-agent backfill)");
            return end(backfill_status::AnotherRunning{});
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    run_locked();
}

// Carrying on needs a readable saved state that may_carry_on accepts for this server and user. It
// then takes the paths still to go, lets the planner look for moved files, and hands it the sizes
// already recorded. A fresh run keeps the requested files in their order and drops duplicates.
void BackfillRunner::run_locked() {
    PlanOptions options{clock_.wall(), request_.recent_window, request_.earliest, request_.config_folder, false, {}};
    std::vector<std::filesystem::path> paths;
    if (request_.carry_on) {
        auto kept = read_backfill_state(state_path_);
        if (!kept || !kept.value() || !may_carry_on(**kept, request_.server, request_.user)) {
            note("uploading older logs: nothing to carry on");
            return end(backfill_status::NothingToCarryOn{});
        }
        state_ = std::move(**kept);
        for (const auto& path : paths_to_go(state_)) paths.push_back(utf8_path(path));
        options.look_for_moved = true;
        for (const auto& file : state_.files) {
            if (file.size) options.known_sizes[file.path] = *file.size;
        }
    } else {
        std::set<std::filesystem::path> seen;
        for (const auto& file : request_.files) {
            if (seen.insert(file).second) paths.push_back(file);
        }
    }

    Plan planned = plan_older_logs(paths, options);
    plan_ = std::move(planned.plan);
    change([&](BackfillProgress& progress) {
        progress.plan = plan_;
        progress.passed_over = planned.passed_over;
    });
    note(fmt::format("uploading older logs: {} to go, {} passed over", plan_.size(), planned.passed_over.size()));
    for (const auto& passed : planned.passed_over) {
        note(fmt::format("  passed over {}: {}", path_text(passed.path), passed.reason.note_text()));
    }
    // An empty plan or a stop during planning ends the run before any session is opened, so
    // nothing is asked of the server.
    if (plan_.empty()) return end(backfill_status::NothingToUpload{});
    if (stopping()) {
        std::lock_guard lock(shared_->mutex);
        shared_->progress.status = backfill_status::Stopped{shared_->progress.signed_out};
        return;
    }

    // Carrying on reuses the saved session and processor without asking the server. A fresh run
    // opens a session first, and a failure there ends the run with the status it returns.
    if (request_.carry_on) {
        passes_.resume(state_.session, state_.processor);
        note(fmt::format("carrying on the upload that stopped part way: session {} ({})", state_.session,
                         state_.visibility));
    } else if (auto ended = open_session()) {
        return end(std::move(*ended));
    }
    // The status becomes Running only once a session is known.
    change([&](BackfillProgress& progress) {
        progress.status = backfill_status::Running{};
        progress.visibility = state_.visibility;
        progress.page_address = web_address(state_.dashboard_url);
    });
    finish(upload_plan());
}

// Only an unreachable server is retried, with its own waits from 1 s doubling to 30 s, and it is
// noted once. A sign-in refusal becomes ServerSignedOut, HTTP 429 becomes RateLimited, and
// anything else becomes SessionRefused. A stop during a wait returns Stopped with the handle's
// signed_out.
std::optional<BackfillStatus> BackfillRunner::open_session() {
    change([](BackfillProgress& progress) { progress.status = backfill_status::Starting{}; });
    Duration next = std::chrono::seconds(1);
    bool noted = false;
    for (;;) {
        auto opened = passes_.new_session();
        if (opened) break;
        const ApiError& error = opened.error();
        if (error.kind == ApiError::Kind::Unreachable) {
            if (!noted) {
                note(fmt::format("{}; retrying", error.text()));
                change([](BackfillProgress& progress) { progress.retrying = true; });
                noted = true;
            }
            if (!wait(next)) {
                std::lock_guard lock(shared_->mutex);
                return backfill_status::Stopped{shared_->progress.signed_out};
            }
            next = std::min(longest_wait, next * 2);
            continue;
        }
        note(fmt::format("couldn't start the upload: {}", error.text()));
        if (error.kind == ApiError::Kind::NotSignedIn) return backfill_status::ServerSignedOut{};
        if (error.status == 429) return backfill_status::RateLimited{};
        return backfill_status::SessionRefused{error.text()};
    }
    change([](BackfillProgress& progress) { progress.retrying = false; });
    note(fmt::format("uploading older logs into a new session {} ({})", *passes_.session(), request_.visibility));
    // The visibility is the session's own when the server gave one, else the requested one. The
    // state starts unfinished, with no planned or sent files.
    state_ = BackfillState{request_.server,
                           *passes_.session(),
                           passes_.processor(),
                           passes_.session_visibility().value_or(request_.visibility),
                           passes_.dashboard_url(),
                           false,
                           {},
                           {},
                           request_.user};
    // The new session is written to disk at once, so a crash straight after opening it can still
    // be carried on into the same session. It is written here directly because this function
    // returns a status rather than a RunStep.
    if (auto written = write_backfill_state(state_path_, state_); !written) {
        const std::string text =
            fmt::format("keeping the upload's progress in {}: {}", path_text(state_path_), written.error().text);
        note(fmt::format("couldn't start the upload: {}", text));
        return backfill_status::Failed{text};
    }
    return std::nullopt;
}

// After a full upload the session is listed once, without retries; if the listing fails, no
// verdict is reported. Only files that went up in this run and that the processor marks with an
// error count as unreadable. A stop writes Stopped under the lock itself so that it carries the
// handle's signed_out.
void BackfillRunner::finish(RunStep<> uploaded) {
    if (uploaded) {
        // The processor's verdict on what went up in this run.
        std::vector<std::pair<std::string, std::string>> unreadable;
        if (auto listing = list_session()) {
            for (const auto& file : *listing) {
                if (file.error && std::find(uploaded_names_.begin(), uploaded_names_.end(), file.name) !=
                                      uploaded_names_.end()) {
                    unreadable.emplace_back(file.name, *file.error);
                }
            }
        }
        for (const auto& [name, error] : unreadable) note(fmt::format("the processor couldn't read {}: {}", name, error));
        note(fmt::format("uploaded {} older log(s) into session {}", uploaded_names_.size(), state_.session));
        return end(backfill_status::Finished{std::move(unreadable)});
    }
    const RunEnd& ended = uploaded.error();
    switch (ended.kind) {
        case RunEnd::Kind::Stopped: {
            note("the upload of older logs was stopped: it can be carried on");
            std::lock_guard lock(shared_->mutex);
            shared_->progress.status = backfill_status::Stopped{shared_->progress.signed_out};
            shared_->progress.retrying = false;
            return;
        }
        case RunEnd::Kind::SignInRefused:
            note(fmt::format("the upload of older logs stopped: {}", ended.text));
            return end(backfill_status::ServerSignedOut{});
        case RunEnd::Kind::Failed:
            note(fmt::format("the upload of older logs stopped: {}", ended.text));
            return end(backfill_status::Failed{ended.text});
    }
}

}  // namespace corvane
