/*
 * Installs, removes and reports a systemd user unit that runs this program's run command, and
 * talks to the user's service manager only through systemctl --user. Every systemctl request goes
 * through ask_manager, which turns a missing program, a launch error or a failing status into a
 * ManagerReply with one line of text. Install and uninstall send a daemon-reload first, and its
 * result decides whether a manager answers at all. Without one, files are still written or
 * removed, and the status is exit_no_service_manager. Install undoes its steps when enabling or
 * restarting fails, and status ends with the agent's usual status report.
 */
#include "cli/service_command.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <variant>

#include "agent/base/text.h"
#include "cli/status_command.h"
#include "cli/user_service_unit.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/run_program.h"
#include "platform/safe_write.h"

namespace corvane::cli {

namespace {

// Starting waits for the agent to say it is ready; the manager gives up on
// that after 90 s by default.
constexpr auto manager_time_limit = std::chrono::seconds(120);

// A std::string copy of the name, so it can go straight into the argument vectors and fmt calls
// below.
const std::string unit_name{user_service_name};

// What the manager said, as one line fit for a message.
std::string first_line(std::string_view output) {
    // Trims, keeps the text up to the first line break, trims again and caps it at 300 bytes; "
    // Failed to connect\nmore" gives "Failed to connect". The cap may cut a multi-byte character
    // before lossy_utf8 builds the returned string.
    std::string_view text = trim(output);
    if (const auto end = text.find('\n'); end != std::string_view::npos) text = trim(text.substr(0, end));
    if (text.size() > 300) text = text.substr(0, 300);
    return lossy_utf8(text);
}

// One request to the user's service manager through systemctl.
struct ManagerReply {
    // done is true only when systemctl ran and ended with status 0. said holds its first line, or
    // the reason it didn't run.
    bool done = false;
    std::string said;
};

ManagerReply ask_manager(std::vector<std::string> arguments) {
    // Every request goes to the user's own manager, so --user is put before the caller's
    // arguments.
    arguments.insert(arguments.begin(), "--user");
    const auto run = platform::run_program("systemctl", arguments, manager_time_limit);
    if (std::holds_alternative<platform::program_run::NotFound>(run)) return {false, "systemctl isn't installed"};
    if (const auto* error = std::get_if<Error>(&run)) return {false, error->text};
    const auto& ended = std::get<platform::program_run::Ended>(run);
    std::string said = first_line(ended.output);
    // A failure that printed nothing still gets a reason: status 1 with no output gives "systemctl
    // ended with status 1". A success with no output keeps said empty.
    if (ended.status != 0 && said.empty()) said = fmt::format("systemctl ended with status {}", ended.status);
    return {ended.status == 0, std::move(said)};
}

// Reloading the units is harmless and fails only when no manager answers,
// so it comes first: it tells "no manager here" from a real failure.
ManagerReply reload_units() { return ask_manager({"daemon-reload"}); }

struct UnitFiles {
    std::filesystem::path folder;
    std::filesystem::path unit;
    // The link that enabling adds, so that the unit starts with the session.
    std::filesystem::path wanted_by;
};

// Without a user unit folder there is no place for either file, so each caller gives up with
// exit_failed.
std::optional<UnitFiles> unit_files(const CliContext& context) {
    auto folder = user_unit_folder(context.env);
    if (!folder) {
        context.err << "corvane-agent: no home folder, so no place for a user service\n";
        return std::nullopt;
    }
    // For a folder F the unit is F/name and the enabling link is F/default.target.wants/name.
    return UnitFiles{*folder, *folder / unit_name, *folder / "default.target.wants" / unit_name};
}

// A dangling link counts: it is ours to remove.
bool present(const std::filesystem::path& path) {
    // The error_code keeps both checks from throwing; a check that fails counts as not present.
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) ||
           std::filesystem::exists(path, error);
}

// Removes the unit and its link; the first error, if any.
Status remove_unit_files(const UnitFiles& files) {
    // The link goes first, and the loop stops at the first error, so a failure can leave the unit
    // file behind. Removing a path that doesn't exist is no error, so a half-installed service is
    // removed without complaint.
    for (const auto& path : {files.wanted_by, files.unit}) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error) return fail_text(fmt::format("couldn't remove {}: {}", path_text(path), error.message()));
    }
    return {};
}

std::optional<std::string> unit_for_this_program(const CliContext& context) {
    auto program = platform::executable_path();
    std::error_code error;
    // The unit names this program's path, so the file must still be there. A path that can't be
    // found and one that no longer names a regular file are reported with different reasons.
    if (!program || !std::filesystem::is_regular_file(*program, error)) {
        context.err << fmt::format("corvane-agent: can't tell where this program is ({}): no service installed\n",
                                   program ? "it was moved or deleted" : program.error().text);
        return std::nullopt;
    }
    auto text = user_service_unit_text(*program, carried_environment(context.env));
    if (!text) {
        context.err << fmt::format("corvane-agent: {}\n", text.error().text);
        return std::nullopt;
    }
    return std::move(text.value());
}

int install(const CliContext& context) {
    const auto files = unit_files(context);
    if (!files) return exit_failed;
    const auto text = unit_for_this_program(context);
    if (!text) return exit_failed;

    // The folder is made before the write, since the unit folder may not exist yet in a fresh
    // home.
    std::error_code error;
    std::filesystem::create_directories(files->folder, error);
    if (error) {
        context.err << fmt::format("corvane-agent: couldn't make {}: {}\n", path_text(files->folder), error.message());
        return exit_failed;
    }
    if (auto written = platform::safe_write(files->unit, *text); !written) {
        context.err << fmt::format("corvane-agent: couldn't write {}: {}\n", path_text(files->unit),
                                   written.error().text);
        return exit_failed;
    }

    // Without an answering manager, the written unit stays and the user is told how to enable it
    // later; that gives exit_no_service_manager, not exit_failed.
    if (auto reload = reload_units(); !reload.done) {
        context.out << fmt::format(
            "The unit is written ({}), but no user service manager answers here ({}).\n"
            "To have the agent start with your session, type this once in a session where systemd runs for you:\n"
            "  systemctl --user enable --now corvane-agent\n"
            "Until then, corvane-agent run runs it in the foreground.\n",
            path_text(files->unit), reload.said);
        return exit_no_service_manager;
    }
    // Restart, not start: a unit that was running goes on with what was just written.
    ManagerReply failed = ask_manager({"enable", unit_name});
    // restart is asked only after enable succeeded, so failed holds the reply of whichever step
    // failed, for the message.
    if (failed.done) failed = ask_manager({"restart", unit_name});
    if (!failed.done) {
        // The rollback runs every step whatever the earlier ones answered. Only the removal is
        // checked, since it decides whether anything is left on disk.
        ask_manager({"disable", "--now", unit_name});
        const auto removed = remove_unit_files(*files);
        reload_units();
        ask_manager({"reset-failed", unit_name});
        // The message has no line end yet; one of the two branches below finishes it.
        context.err << fmt::format("corvane-agent: the user service didn't start ({})", failed.said);
        if (removed) {
            context.err << ": nothing of it is left installed (if corvane-tray or corvane-agent run runs on these "
                           "settings, quit it first)\n";
        } else {
            context.err << fmt::format("; {}\n", removed.error().text);
        }
        return exit_failed;
    }
    context.out << fmt::format(
        "The agent runs as a user service now: it starts with your session and comes back if it fails.\n"
        "Its unit: {}\n"
        "Its log: journalctl --user -u corvane-agent\n"
        "Its state: corvane-agent service status\n"
        "corvane-agent and corvane-tray never run at once on the same settings: while the service runs, a tray "
        "started on them exits.\n",
        path_text(files->unit));
    return exit_ok;
}

int uninstall(const CliContext& context) {
    const auto files = unit_files(context);
    if (!files) return exit_failed;
    // The unit or a leftover link, even a dangling one, counts as installed, so a half-removed
    // service can still be cleaned up.
    if (!present(files->unit) && !present(files->wanted_by)) {
        context.out << fmt::format("No user service is installed ({}).\n", path_text(files->unit));
        return exit_ok;
    }
    // With a manager, the service must stop before its files go; a stop that fails leaves
    // everything installed.
    const ManagerReply reload = reload_units();
    if (reload.done) {
        if (auto stopped = ask_manager({"disable", "--now", unit_name}); !stopped.done) {
            context.err << fmt::format("corvane-agent: the user service couldn't be stopped ({}): it stays installed\n",
                                       stopped.said);
            return exit_failed;
        }
    }
    if (auto removed = remove_unit_files(*files); !removed) {
        context.err << fmt::format("corvane-agent: {}\n", removed.error().text);
        return exit_failed;
    }
    // Without a manager the files are removed anyway, and the separate status tells this removal
    // from a full one.
    if (!reload.done) {
        context.out << fmt::format(
            "The user service is removed ({}), but no user service manager answers here ({}): if one runs for "
            "you elsewhere, an agent it started stops at the end of that session.\n",
            path_text(files->unit), reload.said);
        return exit_no_service_manager;
    }
    // The second reload makes the manager drop the unit whose files are now gone.
    reload_units();
    // Forgets a failed state the manager would otherwise keep showing.
    ask_manager({"reset-failed", unit_name});
    context.out << fmt::format("The user service is stopped and removed ({}).\n", path_text(files->unit));
    return exit_ok;
}

// The manager's one-word answer ("enabled", "active", "failed"...), or what went wrong.
std::string manager_word(std::vector<std::string> arguments) {
    // The unit name goes last, after the caller's verb.
    arguments.push_back(unit_name);
    const ManagerReply reply = ask_manager(std::move(arguments));
    // done isn't checked: is-enabled and is-active end with a non-zero status for answers such as
    // disabled or inactive, and that word is still what gets shown.
    return reply.said.empty() ? "no answer" : reply.said;
}

int status(const CliContext& context) {
    const auto files = unit_files(context);
    if (!files) return exit_failed;
    if (!present(files->unit)) {
        context.out << fmt::format("user service: not installed ({}; corvane-agent service install installs it)\n",
                                   path_text(files->unit));
    } else {
        context.out << fmt::format("user service: installed ({})\n", path_text(files->unit));
        // The read can fail, or succeed with no file; either one skips the comparison, as does an
        // expected text that can't be made.
        auto kept = platform::read_whole_file(files->unit);
        auto expected = unit_for_this_program(context);
        if (kept && kept.value() && expected && *kept.value() != *expected) {
            context.out << "  it isn't what corvane-agent service install writes here now (another copy of the "
                           "program, other CORVANE_ variables, or changed by hand): install again to bring it in "
                           "line\n";
        }
        // Showing the manager's environment changes nothing and works only when one answers.
        if (const ManagerReply probe = ask_manager({"show-environment"}); !probe.done) {
            context.out << fmt::format("  no user service manager answers here ({})\n", probe.said);
        } else {
            context.out << fmt::format("  enabled: {}\n", manager_word({"is-enabled"}));
            context.out << fmt::format("  active: {}\n", manager_word({"is-active"}));
            // The agent's state line, which it hands the manager as its status.
            const ManagerReply state = ask_manager({"show", "--property=StatusText", "--value", unit_name});
            // Printed only when systemctl succeeded and the text isn't empty, so an agent that
            // sent no status adds no line.
            if (state.done && !state.said.empty()) context.out << fmt::format("  agent: {}\n", state.said);
        }
    }
    // The blank line sets the service part apart from the agent's own report, whose exit status
    // becomes this command's.
    context.out << "\n";
    return status_command(context, false);
}

}  // namespace

// Each action goes to its own function; exit_usage is returned only for a value outside the three
// listed.
int service_command(const CliContext& context, ServiceAction action) {
    switch (action) {
        case ServiceAction::Install:
            return install(context);
        case ServiceAction::Uninstall:
            return uninstall(context);
        case ServiceAction::Status:
            return status(context);
    }
    return exit_usage;
}

}  // namespace corvane::cli
