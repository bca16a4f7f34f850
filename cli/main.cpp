// corvane-agent: the command-line front end on the agent's own code.
#include <CLI/CLI.hpp>
#include <iostream>

#include "agent/base/build_settings.h"
#include "agent/base/text.h"
#include "agent/process/instance_lock.h"
#include "cli/addon_command.h"
#include "cli/archive_command.h"
#include "cli/backfill_command.h"
#include "cli/characters_command.h"
#include "cli/folder_command.h"
#include "cli/login_command.h"
#include "cli/logout_command.h"
#include "cli/run_command.h"
#include "cli/service_command.h"
#include "cli/shown_text_buffer.h"
#include "cli/status_command.h"
#include "cli/update_command.h"

// Builds the whole command tree first, binding each option to a local variable. The dispatch below
// reads those variables only once app.parse has succeeded, so nothing runs before parsing ends.
int main(int argc, char** argv) {
    using namespace corvane;
    using namespace corvane::cli;

    CLI::App app{"corvane-agent: uploads your World of Warcraft combat log to Corvane while you play."};
    app.set_version_flag("--version", program_version);
    // Exactly one top-level command must be given. None, or two, is a parse error, handled in the
    // catch below.
    app.require_subcommand(1);

    auto* run = app.add_subcommand("run", "Run the agent in the foreground until Ctrl-C.");
    run->footer(
        "Notes go to standard error as log lines; each new state line goes to standard output.\n"
        "Environment: CORVANE_SERVER (API server), CORVANE_PROCESSOR (log processor), CORVANE_CONFIG_DIR (folders).\n"
        "Exit status: 0 after Ctrl-C or a termination request, 1 failed, 4 already running on these settings.\n" +
        std::string(one_program_per_settings) + ".");

    // login_request is filled after parsing, from no_browser, because the flag reads the other way
    // round from open_browser.
    LoginRequest login_request;
    bool no_browser = false;
    auto* login = app.add_subcommand("login", "Sign in to your Corvane account by approving a code in the browser.");
    login->add_flag("--no-browser", no_browser, "Only print the approval address; don't open the browser");
    login->footer(
        "Exit status: 0 signed in, 1 failed, 3 denied, 4 expired, 130 stopped by Ctrl-C.\n"
        "Signing in again replaces the sign-in kept here, and ends the old one on the server.");

    auto* logout = app.add_subcommand("logout", "Sign out, here and on the server.");
    logout->footer(
        "Exit status: 0 signed out (or nothing was kept), 1 the sign-in file couldn't be read or deleted,\n"
        "3 signed out here, but the server couldn't be told (end the sign-in on the site).");

    FolderRequest folder_request;
    auto* folder = app.add_subcommand("folder", "Show, set or forget the saved logs folder.");
    folder->add_option("path", folder_request.path,
                       "The World of Warcraft folder, its _retail_ folder, or its Logs folder");
    auto* clear = folder->add_flag("--clear", folder_request.clear,
                                   "Forget the saved folder, so that Corvane looks for the game by itself "
                                   "(also sets aside a settings file that can't be read)");
    // Giving both a path and --clear is rejected while parsing, so folder_command never gets both
    // set.
    clear->excludes(folder->get_option("path"));

    bool as_json = false;
    auto* status = app.add_subcommand("status", "Show the folders, the settings and the sign-in.");
    status->add_flag("--json", as_json, "Print the report as JSON, for scripts");

    auto* addon = app.add_subcommand("addon", "Show Corvane's logging addon in the game, or install it.");
    // Zero or one subcommand is allowed. A bare addon does what addon status does, because only
    // install is told apart at dispatch.
    addon->require_subcommand(0, 1);
    addon->add_subcommand("status", "Show the game's AddOns folder and what it holds of Corvane's addon (the default).");
    auto* addon_install = addon->add_subcommand(
        "install",
        "Install Corvane's logging addon, which turns combat logging on in dungeons and raids, and record your "
        "consent: Corvane then keeps it updated.");

    ArchiveRequest archive_request;
    auto* archive = app.add_subcommand("archive", "Switch the tidying of old combat logs, or show what it did.");
    // As with addon, a bare archive and archive status both reach archive_command with the
    // request's first action.
    archive->require_subcommand(0, 1);
    auto* archive_on = archive->add_subcommand(
        "on", "Move logs Corvane uploaded whole into \"Corvane archive\" as checked gzip files, once the game hasn't "
              "written to them for MINUTES.");
    // NonNegativeNumber rejects a negative count while parsing, so archive_command only gets zero
    // or more minutes.
    archive_on->add_option("MINUTES", archive_request.minutes, "Minutes a log must be left alone first (720: 12 hours)")
        ->required()
        ->check(CLI::NonNegativeNumber);
    auto* archive_off = archive->add_subcommand("off", "Stop moving logs; the archives stay.");
    archive->add_subcommand("status", "Show the switch, the archive folder and the logs that would move now (the default).");
    archive->footer("corvane-agent run (or the tray) does the moving while it runs, never while you play.");
    bool characters_json = false;
    std::string share_choice;
    auto* characters = app.add_subcommand("characters", "Show or choose the sharing of your characters' data.");
    characters->require_subcommand(0, 1);
    // The same characters_json takes --json given before or after status, so characters --json and
    // characters status --json both ask for JSON.
    characters->add_flag("--json", characters_json, "Print the report as JSON, for scripts");
    auto* characters_status = characters->add_subcommand(
        "status", "Show the game's account files of character data, what went up when, and what waits (the default).");
    characters_status->add_flag("--json", characters_json, "Print the report as JSON, for scripts");
    auto* characters_share = characters->add_subcommand(
        "share",
        "Share your characters' data (bags, bank, gear, vault, currencies, keystone, runs) with Corvane, or stop.");
    // IsMember allows only on or off, so the test share_choice == "on" at dispatch decides the
    // whole choice.
    characters_share->add_option("choice", share_choice, "on or off")->required()->check(CLI::IsMember({"on", "off"}));

    auto* backfill = app.add_subcommand("backfill", "List your older combat logs, or upload them.");
    // backfill needs one of list, upload or resume; a bare backfill is a parse error.
    backfill->require_subcommand(1);
    bool backfill_json = false;
    auto* backfill_list = backfill->add_subcommand(
        "list", "List the older logs in the logs folder and its archive folders: date, size, where, state.");
    backfill_list->add_flag("--json", backfill_json, "Print the listing as JSON, for scripts");
    // One request serves both upload and resume; resume only sets carry_on on it.
    BackfillUploadRequest upload_request;
    auto* backfill_upload = backfill->add_subcommand(
        "upload", "Upload older logs (files or folders) into a session of their own, in the foreground.");
    // Arguments are UTF-8: a path made from them by the option parser would go
    // through the C locale on Windows.
    backfill_upload->add_option_function<std::vector<std::string>>(
        "paths",
        [&](const std::vector<std::string>& given) {
            // Each given path is converted and appended in turn, so the order of the arguments is
            // kept.
            for (const auto& path : given) upload_request.paths.push_back(utf8_path(path));
        },
        "Logs (.txt or .txt.gz) or folders of logs");
    auto* upload_all = backfill_upload->add_flag("--all", upload_request.all, "Every listed log that can go up");
    // --all and explicit paths exclude each other at parse time.
    upload_all->excludes(backfill_upload->get_option("paths"));
    // Any other word is a parse error. Left out, the request keeps whatever visibility it was
    // built with.
    backfill_upload->add_option("--visibility", upload_request.visibility, "Who can see the keys: party (default), private or public")
        ->check(CLI::IsMember({"party", "private", "public"}));
    auto* backfill_resume =
        backfill->add_subcommand("resume", "Carry on the upload of older logs that stopped part way.");
    backfill->footer(
        "Ctrl-C stops an upload and keeps its progress for resume. Exit status: 0 every chosen log went up,\n"
        "1 failed (or another upload of older logs is running), 3 some logs didn't go up, 130 stopped.");
    auto* update = app.add_subcommand("update", "Look for a newer version of Corvane.");
    // update needs check; a bare update is a parse error.
    update->require_subcommand(1);
    auto* update_check = update->add_subcommand(
        "check", "Check the update server for a newer version, and download it and check its signature; installs nothing.");
    update_check->footer(
        "Exit status: 0 up to date, 3 a newer version passed every check, 1 the check failed (the reason on standard "
        "error).");
    auto* service = app.add_subcommand(
        "service", "Run the agent as a user service that starts with your session (for setups without a tray).");
    // service needs one of install, uninstall or status.
    service->require_subcommand(1);
    auto* service_install = service->add_subcommand(
        "install", "Write the systemd user unit for corvane-agent run, then enable and start it.");
    auto* service_uninstall = service->add_subcommand("uninstall", "Stop the user service and remove its unit.");
    service->add_subcommand("status",
                            "Show whether the user service is installed, enabled and active, and the agent's state.");
    service->footer(
        "The unit runs this program from where it is now: install again after moving it.\n"
        "Its log: journalctl --user -u corvane-agent\n"
        "Exit status: 0 done, 1 failed (nothing changed, or all of it taken back),\n"
        "3 done on disk, but no user service manager answers here (the text says what to do).\n" +
        std::string(one_program_per_settings) + ".");

    // Help and --version also come through here as parse errors. app.exit prints what belongs to
    // the error and returns 0 for those, which becomes exit_ok; any other parse failure becomes
    // exit_usage.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? exit_ok : exit_usage;
    }

    // Both standard streams go through ShownTextBuffer over the process's own buffers. Every
    // command writes to out and err from the context, not to std::cout and std::cerr.
    ShownTextBuffer shown_out(std::cout.rdbuf());
    ShownTextBuffer shown_err(std::cerr.rdbuf());
    std::ostream out(&shown_out);
    std::ostream err(&shown_err);
    // unitbuf flushes err after each output operation, so a note shows up at once while standard
    // output may still be buffered.
    err.setf(std::ios::unitbuf);
    const CliContext context{platform::real_environment(), out, err, system_clock()};
    // Dispatch tests the parsed commands in turn and returns the exit status of the first one that
    // matches.
    if (*run) return run_agent(context);
    if (*login) {
        login_request.open_browser = !no_browser;
        return login_command(context, login_request);
    }
    if (*logout) return logout_command(context);
    if (*folder) return folder_command(context, folder_request);
    if (*status) return status_command(context, as_json);
    // addon_command gets only whether install was parsed; addon status and a bare addon both pass
    // false.
    if (*addon) return addon_command(context, addon_install->parsed());
    if (*archive) {
        // When neither on nor off was parsed, the action stays as the request was built, which
        // covers both archive status and a bare archive.
        if (archive_on->parsed()) archive_request.action = ArchiveRequest::Action::On;
        if (archive_off->parsed()) archive_request.action = ArchiveRequest::Action::Off;
        return archive_command(context, archive_request);
    }
    if (*characters) {
        if (characters_share->parsed()) return characters_share_command(context, share_choice == "on");
        return characters_status_command(context, characters_json);
    }
    // The backfill subcommands are tested directly, since backfill requires one of them.
    if (*backfill_list) return backfill_list_command(context, backfill_json);
    if (*backfill_upload) return backfill_upload_command(context, upload_request);
    // resume reuses upload_request. Its paths and --all belong to upload, so they stay unset here;
    // carry_on tells the command to go on with the stopped upload.
    if (*backfill_resume) {
        upload_request.carry_on = true;
        return backfill_upload_command(context, upload_request);
    }
    if (*update_check) return update_check_command(context);
    if (*service) {
        // install and uninstall are checked in turn. Status is the only other subcommand that
        // require_subcommand(1) lets through.
        const auto action = service_install->parsed()     ? ServiceAction::Install
                            : service_uninstall->parsed() ? ServiceAction::Uninstall
                                                          : ServiceAction::Status;
        return service_command(context, action);
    }
    // Reached only when no branch above matched the parsed command.
    return exit_usage;
}
