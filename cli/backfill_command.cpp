/*
 * Runs the foreground upload of older logs and lists the logs that could go up.
 * `backfill_list_command` finds the logs folder from the saved settings or a search of this
 * computer, lists its older logs, and prints them as text or JSON. `backfill_upload_command`
 * checks the config folder, the server and the kept sign-in, gathers the files, and starts a
 * BackfillRun. It then polls that run every 200 ms, drawing progress and notes until the run
 * finishes. `exit_of` turns the final progress into the exit status, which separates all up, some
 * left out, stopped and failed.
 */
#include "cli/backfill_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "agent/api/api_client.h"
#include "agent/base/byte_size.h"
#include "agent/base/json_text.h"
#include "agent/base/text.h"
#include "agent/config/credentials.h"
#include "agent/config/settings.h"
#include "agent/game/game_search.h"
#include "agent/game/logs_folder.h"
#include "agent/older_logs/backfill_run.h"
#include "agent/older_logs/older_logs_listing.h"
#include "agent/process/start_environment.h"
#include "cli/backfill_progress_line.h"
#include "platform/console_control.h"
#include "platform/terminal.h"

namespace corvane::cli {

namespace {

// Time between polls of the run; a Ctrl-C is noticed and progress redrawn within about this long.
constexpr auto poll_interval = std::chrono::milliseconds(200);
// Shortest gap between two progress lines when standard output is not a terminal, so a log file
// gets one line per 5 seconds rather than five per second.
constexpr auto plain_line_interval = std::chrono::seconds(5);

// A settings file that can't be read counts as no saved folder, and discovery falls back to
// searching this system. The search is handed over as a callable rather than run here.
std::optional<std::filesystem::path> logs_folder_of(const CliContext& context, const ConfigFolder& folder) {
    auto settings = read_settings(folder);
    const std::optional<std::filesystem::path> saved = settings ? settings->logs_folder : std::nullopt;
    auto logs = discover_logs_folder(saved, [&] { return search_this_system(context.env); });
    return logs ? std::optional(logs->logs_folder) : std::nullopt;
}

// Only Unreadable carries extra text, its error. The trailing empty string covers a kind value
// outside the listed cases.
std::string state_word(const OlderLogState& state) {
    switch (state.kind) {
        case OlderLogStateKind::CanGo: return "can go up";
        case OlderLogStateKind::UploadedLive: return "uploaded live";
        case OlderLogStateKind::UploadedOlder: return "uploaded";
        case OlderLogStateKind::GameWriting: return "the game is writing it";
        case OlderLogStateKind::CopyListedAbove: return "a copy of a log listed above";
        case OlderLogStateKind::NotACombatLog: return "not a combat log";
        case OlderLogStateKind::BakCopy: return "a .bak copy";
        case OlderLogStateKind::Unreadable: return fmt::format("couldn't be read ({})", state.error);
    }
    return "";
}

// One JSON object per log in listing order. "state" is the same phrase the text listing prints,
// and "can_go" is the boolean the tally uses.
Json listing_json(const std::vector<OlderLog>& logs) {
    Json list = Json::array();
    for (const auto& log : logs) {
        Json entry = Json::object();
        entry["path"] = path_text(log.path);
        entry["name"] = log.name;
        entry["date"] = date_text(log.date);
        entry["time"] = log.time;
        entry["size"] = log.size;
        entry["source"] = source_text(log.source);
        entry["state"] = state_word(log.state);
        entry["can_go"] = log.can_go();
        list.push_back(std::move(entry));
    }
    return list;
}

// Whether a reason means a chosen log didn't go up, as opposed to being up already.
bool left_out(const PassOverReason& reason) {
    switch (reason.kind) {
        case PassOverKind::AlreadyUploaded:
        case PassOverKind::AlreadyInSession:
        case PassOverKind::SameName:
        case PassOverKind::RecentlyWritten:
        case PassOverKind::BakCopy:
        // These six kinds mean the log is up already or was skipped on purpose; every other kind
        // counts as left out.
        case PassOverKind::ModifiedFolder: return false;
        default: return true;
    }
}

// A run is all up only when no passed-over reason is left_out. For example, a Finished run whose
// passed_over holds only AlreadyUploaded entries and whose unreadable list is empty gives exit_ok;
// one unreadable log turns that into exit_not_all_up.
int exit_of(const BackfillProgress& progress) {
    const bool all_up = std::none_of(progress.passed_over.begin(), progress.passed_over.end(),
                                     [](const PassedOver& passed) { return left_out(passed.reason); });
    if (const auto* finished = std::get_if<backfill_status::Finished>(&progress.status)) {
        return all_up && finished->unreadable.empty() ? exit_ok : exit_not_all_up;
    }
    if (std::holds_alternative<backfill_status::NothingToUpload>(progress.status)) {
        return all_up ? exit_ok : exit_not_all_up;
    }
    // A stopped run gives 130; any other status, such as AnotherRunning, gives exit_failed.
    if (std::holds_alternative<backfill_status::Stopped>(progress.status)) return exit_stopped;
    return exit_failed;
}

}  // namespace

// A missing logs folder doesn't fail the command: the listing is asked for with no folder. In JSON
// mode that shows only as a null "logs_folder", with nothing written to the error stream. Both
// modes return exit_ok.
int backfill_list_command(const CliContext& context, bool as_json) {
    const ConfigFolder config = resolve_config_folder(context.env);
    const auto logs_folder = logs_folder_of(context, config);
    const auto logs = list_older_logs(logs_folder, {}, config.location, context.clock->wall());
    if (as_json) {
        Json report = Json::object();
        report["logs_folder"] = logs_folder ? Json(path_text(*logs_folder)) : Json(nullptr);
        report["logs"] = listing_json(logs);
        context.out << json_file_text(report);
        return exit_ok;
    }
    if (!logs_folder) {
        // Said on the error stream, but the listing and the count still follow on standard output.
        context.err << "no logs folder: World of Warcraft wasn't found (corvane-agent folder PATH names its logs folder)\n";
    } else {
        context.out << fmt::format("logs folder: {}\n", path_text(*logs_folder));
    }
    for (const auto& log : logs) {
        // Fixed-width columns: date, size right-aligned in 9, source in 19, state phrase in 24,
        // then the full path.
        context.out << fmt::format("{}  {:>9}  {:<19}  {:<24}  {}\n", date_text(log.date), byte_size_text(log.size),
                                   source_text(log.source), state_word(log.state), path_text(log.path));
    }
    const auto can_go = std::count_if(logs.begin(), logs.end(), [](const OlderLog& log) { return log.can_go(); });
    context.out << fmt::format("{} log(s), {} can go up\n", logs.size(), can_go);
    return exit_ok;
}

int backfill_upload_command(const CliContext& context, const BackfillUploadRequest& request) {
    // Shared so that the listener's callback, which may outlive this call, still holds the counter
    // it writes.
    auto stop_requests = std::make_shared<std::atomic<int>>(0);
    // Before any other thread starts, so that the signals reach only the listener.
    if (auto listening = platform::listen_for_end_requests([stop_requests](int count) {
            // A second end request exits at once with 130, without waiting for the run. The first
            // only records the count for the poll loop.
            if (count > 1) std::_Exit(exit_stopped);
            stop_requests->store(count);
        });
        !listening) {
        // Not being able to listen is reported but not fatal; the upload goes ahead without Ctrl-C
        // handling.
        context.err << fmt::format("can't listen for Ctrl-C: {}\n", listening.error().text);
    }

    const auto found = config_folder_or_say(context);
    if (!found) return exit_failed;
    const ConfigFolder& config = *found;
    const auto server = server_or_say(context);
    if (!server) return exit_failed;
    ApiClient client(*server, backfill_request_limit, FrontEnd::Cli);
    auto kept = load_credentials(resolve_credentials_folder(context.env), client.base());
    // Three outcomes: the credentials couldn't be loaded (error text), none are kept (not signed
    // in), or a usable sign-in.
    if (!kept) {
        context.err << kept.error().text() << "\n";
        return exit_failed;
    }
    if (!kept.value()) {
        context.err << "not signed in: run corvane-agent login first\n";
        return exit_failed;
    }
    const Credentials& credentials = **kept;

    // Named paths come first and --all appends every log that can go up. Nothing here removes a
    // path named both ways.
    std::vector<std::filesystem::path> files = request.paths;
    if (request.all) {
        const auto logs_folder = logs_folder_of(context, config);
        for (const auto& log : list_older_logs(logs_folder, {}, config.location, context.clock->wall())) {
            if (log.can_go()) files.push_back(log.path);
        }
    }
    // With carry_on an empty list is allowed, because resuming carries on the stopped run rather
    // than new files.
    if (!request.carry_on && files.empty()) {
        context.err << "no older logs to upload: name them, or give --all\n";
        return exit_failed;
    }

    const auto processor = processor_override(context.env);
    LineWriter notes(context.err, context.clock);
    BackfillRun run(BackfillRequest{client, credentials.server, Secret(credentials.token), credentials.user.id,
                                    processor, *config.location, files, request.carry_on, request.visibility},
                    context.clock);

    const bool terminal = platform::standard_output_is_terminal();
    const Instant started = context.clock->now();
    // Bytes already sent at the first Running snapshot, so bytes sent earlier, such as by a run
    // being resumed, don't inflate the rate.
    std::optional<std::uint64_t> sent_at_start;
    Instant last_plain = started;
    std::string last_line;
    bool stop_asked = false;
    for (;;) {
        // The stop is passed to the run only once; later polls just wait for the run to finish.
        if (!stop_asked && stop_requests->load() > 0) {
            stop_asked = true;
            run.stop(false);
        }
        // Sampled before taking progress, so that when it is true the snapshot taken next is at
        // least as late as the finish.
        const bool finished = run.finished();
        auto taken = run.take_progress();
        // On a terminal the half-drawn bar is erased before notes are written, so a note never
        // lands in the middle of it. The bar is drawn again below the notes in this same pass.
        if (terminal && !last_line.empty() && !taken.notes.empty()) context.out << "\r\x1b[K" << std::flush;
        for (const auto& note : taken.notes) notes.write(note);
        const BackfillProgress& progress = taken.progress;
        if (std::holds_alternative<backfill_status::Running>(progress.status)) {
            if (!sent_at_start) sent_at_start = progress.sent_bytes();
            const Instant now = context.clock->now();
            const auto figures = progress_figures(progress, *sent_at_start, now - started);
            if (terminal) {
                // Carriage return plus erase-line redraws the bar over itself on one line.
                last_line = progress_bar_line(figures);
                context.out << "\r\x1b[K" << last_line << std::flush;
            } else if (now - last_plain >= plain_line_interval) {
                last_plain = now;
                context.out << progress_plain_line(figures) << "\n" << std::flush;
            }
        }
        if (finished) {
            // After join, progress is taken once more only for notes written since the last take;
            // the status used below is the earlier snapshot.
            run.join();
            for (const auto& note : run.take_progress().notes) notes.write(note);
            // Ends the bar's line so the summary starts on a fresh one.
            if (terminal && !last_line.empty()) context.out << "\n";
            if (std::holds_alternative<backfill_status::AnotherRunning>(progress.status)) {
                context.err << "another upload of older logs is running on this computer (in Corvane or another "
                               "corvane-agent backfill): let it finish, or stop it, then try again\n";
            }
            if (!std::holds_alternative<backfill_status::Running>(progress.status)) {
                // With sent_at_start 0 and zero elapsed time, progress_figures gives no rate and
                // no time left, so the summary shows only percent, bytes and the current file.
                context.out << progress_plain_line(progress_figures(progress, 0, Duration::zero())) << "\n";
            }
            if (progress.page_address) context.out << fmt::format("session page: {}\n", *progress.page_address);
            if (std::holds_alternative<backfill_status::Stopped>(progress.status)) {
                context.err << "stopped: corvane-agent backfill resume carries on from here\n";
            }
            return exit_of(progress);
        }
        // Reached only while the run is unfinished; the loop's only exit is the return above.
        std::this_thread::sleep_for(poll_interval);
    }
}

}  // namespace corvane::cli
