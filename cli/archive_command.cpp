/*
 * Runs the terminal's archive subcommand: it turns archiving on or off by editing settings, or it
 * prints a status report. The report reads the archive age from settings, the logs folder from the
 * game target, the archive folder's contents and the names file. It then asks look_for_candidates
 * which logs would move now. Nothing is moved or deleted here.
 */
#include "cli/archive_command.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/archive/archive_candidates.h"
#include "agent/archive/archive_outcome.h"
#include "agent/archive/archive_pass.h"
#include "agent/base/text.h"
#include "agent/config/settings.h"
#include "agent/game/logs_folder.h"
#include "agent/upload/names_file.h"
#include "cli/game_target.h"
#include "cli/settings_edit.h"
#include "platform/file_facts.h"

namespace corvane::cli {

namespace {

// A combat log written within these 600 seconds counts as playing, which matches the "10 minutes"
// the report prints.
constexpr auto playing_window = std::chrono::seconds(600);

int switch_archiving(const CliContext& context, const ConfigFolder& folder, std::optional<std::uint64_t> minutes) {
    // A value stores the age in minutes and nullopt turns archiving off. The message prints only
    // after the edit has been saved.
    if (!edit_settings_or_say(context, folder, [&](Settings& settings) { settings.archive_after_minutes = minutes; })) {
        return exit_failed;
    }
    if (!minutes) {
        context.out << "archiving old logs turned off\n";
    } else {
        context.out << fmt::format(
            "archiving old logs turned on: logs Corvane uploaded whole move into \"{}\" once the game hasn't written "
            "to them for {} minutes (corvane-agent run, or the tray, does it)\n",
            archive_folder_name, *minutes);
    }
    return exit_ok;
}

struct ArchiveFolderFacts {
    int archives = 0;
    std::uint64_t bytes = 0;
    int partials = 0;
};

// Only regular files whose names start with "WoWCombatLog" count. Partial archive names count as
// partials whatever their ending, while other ".gz" files count as finished archives and their
// sizes are summed. An error opening or advancing the iterator ends the loop with the counts so
// far.
ArchiveFolderFacts archive_folder_facts(const std::filesystem::path& archive_folder) {
    ArchiveFolderFacts facts;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(archive_folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = path_text(entries->path().filename());
        if (!name.starts_with("WoWCombatLog")) continue;
        auto file = platform::file_facts(entries->path());
        // Entries whose facts can't be read, and entries that aren't files, are skipped.
        if (!file || !file->is_file) continue;
        if (is_partial_archive_name(name)) {
            ++facts.partials;
        } else if (name.ends_with(".gz")) {
            ++facts.archives;
            facts.bytes += file->size;
        }
    }
    return facts;
}

int show(const CliContext& context, const ConfigFolder& folder) {
    const auto target = game_target(context, folder);
    if (!target) return exit_failed;
    // The setting prints first, even when no game folder is found afterwards.
    const auto& minutes = target->settings.archive_after_minutes;
    if (minutes) {
        context.out << fmt::format("archiving: on (logs the game hasn't written to for {} minutes)\n", *minutes);
    } else {
        context.out << "archiving: off (corvane-agent archive on MINUTES turns it on)\n";
    }
    if (!target->logs) {
        context.err << "no game folder: World of Warcraft wasn't found (corvane-agent folder PATH names its logs "
                       "folder)\n";
        return exit_failed;
    }
    const auto& logs_folder = target->logs->logs_folder;
    context.out << fmt::format("logs folder: {} ({})\n", path_text(logs_folder), how_found(*target->logs));

    const auto archive_folder = archive_folder_of(logs_folder);
    std::error_code error;
    // With an error_code, is_directory returns false on failure, so an unreadable folder also
    // reads as "not made yet".
    if (std::filesystem::is_directory(archive_folder, error)) {
        const auto facts = archive_folder_facts(archive_folder);
        // The plural is chosen by count: 1 gives "archive", while 0 or 2 give "archives".
        context.out << fmt::format("archive folder: {}: {} archive{}, {} KB\n", path_text(archive_folder),
                                   facts.archives, facts.archives == 1 ? "" : "s",
                                   kilobytes_rounded_up(facts.bytes));
        if (facts.partials > 0) {
            context.out << fmt::format(
                "unfinished: {} partial archive{} of a pass that stopped (removed by a later pass once 10 minutes "
                "old)\n",
                facts.partials, facts.partials == 1 ? "" : "s");
        }
    } else {
        context.out << fmt::format("archive folder: {} (not made yet)\n", path_text(archive_folder));
    }

    auto names = read_names_file(names_file_path(*folder.location));
    if (!names) {
        context.out << fmt::format("no log can move: {}\n", names.error().text);
        return exit_failed;
    }
    // With archiving off, the report uses 720 minutes, so it still shows what would move at that
    // age. The third rule is left empty.
    const CandidateRules rules{minimum_age_of_minutes(minutes.value_or(720)), playing_window, std::nullopt};
    auto look = look_for_candidates(logs_folder, *names, rules, context.clock->wall());
    if (!look) {
        context.out << fmt::format("no log can move: {}\n", look.error().text);
        return exit_failed;
    }
    // While playing, the report ends with exit_ok and lists no candidates.
    if (look->playing) {
        context.out << "a combat log was written in the last 10 minutes: no log moves while you play\n";
        return exit_ok;
    }
    // For example, two candidates give "ready to move: 2", or "ready to move once archiving is on:
    // 2" when archiving is off, followed by one line per file.
    context.out << fmt::format("ready to move{}: {}\n", minutes ? "" : " once archiving is on",
                               look->candidates.empty() ? "none" : std::to_string(look->candidates.size()));
    for (const auto& log : look->candidates) {
        context.out << fmt::format("  {} ({} KB)\n", path_text(log.path.filename()), kilobytes_rounded_up(log.size));
    }
    return exit_ok;
}

}  // namespace

int archive_command(const CliContext& context, const ArchiveRequest& request) {
    const auto found = config_folder_or_say(context);
    if (!found) return exit_failed;
    const ConfigFolder& folder = *found;
    // On takes its minutes from the request, whose default is 720. The return after the switch is
    // reached only with a value outside the three named actions.
    switch (request.action) {
        case ArchiveRequest::Action::On: return switch_archiving(context, folder, request.minutes);
        case ArchiveRequest::Action::Off: return switch_archiving(context, folder, std::nullopt);
        case ArchiveRequest::Action::Status: return show(context, folder);
    }
    return exit_usage;
}

}  // namespace corvane::cli
