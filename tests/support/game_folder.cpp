/*
 * Lays out a retail World of Warcraft install on disk for tests. The constructor derives the
 * folder paths, then writes the default combat log, .build.info and Config.wtf. The other methods
 * rewrite those files, or add characters and addons, so a test can change one thing at a time.
 * Every file goes through write_file, which makes missing folders, so after construction the calls
 * may come in any order. set_modified sets a file's modification time from a WallTime.
 */
#include "tests/support/game_folder.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

// Each path is built from the one before it, which works because the header declares game, retail,
// logs and addons in that order.
GameFolder::GameFolder(const std::filesystem::path& parent)
    : game(parent / "World of Warcraft"),
      retail(game / "_retail_"),
      logs(retail / "Logs"),
      addons(retail / "Interface" / "AddOns") {
    // Making addons creates the whole chain of folders under game, so the AddOns folder exists
    // even when it is empty.
    std::filesystem::create_directories(addons);
    // One combat log whose first line reports ADVANCED_LOG_ENABLED,1, with CRLF line ends as the
    // game writes them.
    write_file(logs / "WoWCombatLog-121426_201500.txt",
               "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,"
               "PROJECT_ID,1\r\n");
    write_build_info("12.0.1.65000");
    write_config_wtf("1");
}

void GameFolder::write_build_info(std::string_view retail_version, bool retail_active) {
    write_file(game / ".build.info",
               fmt::format("Branch!STRING:0|Active!DEC:1|Build Key!HEX:16|CDN Key!HEX:16|Install Key!HEX:16|"
                           "IM Size!DEC:4|CDN Path!STRING:0|CDN Hosts!STRING:0|CDN Servers!STRING:0|Tags!STRING:0|"
                           "Armadillo!STRING:0|Last Activated!STRING:0|Version!STRING:0|KeyRing!HEX:16|"
                           "Product!STRING:0\r\n"
                           "eu|1|4f0c2b7d9e1a3c5b|8d2e6f1a0b9c7d3e|a1b2c3d4e5f60718||tpr/wow|eu.cdn.example "
                           "level3.example|http://eu.cdn.example/?maxhosts=4|Windows x86_64 EU? acct-GBR? geoip-GB? "
                           "enGB speech?:Windows x86_64 EU? acct-GBR? geoip-GB? enGB text?||2026-12-01T18:00:00Z|"
                           "1.15.7.61582|3ca57fe7319a2973|wow_classic_era\r\n"
                           "eu|{}|9a8b7c6d5e4f3021|1f2e3d4c5b6a7980|0f1e2d3c4b5a6978||tpr/wow|eu.cdn.example "
                           "level3.example|http://eu.cdn.example/?maxhosts=4|Windows x86_64 EU? acct-GBR? geoip-GB? "
                           "enGB speech?:Windows x86_64 EU? acct-GBR? geoip-GB? enGB text?||2026-12-02T18:00:00Z|"
                           "{}|3ca57fe7319a2973|wow\r\n",
                           retail_active ? "1" : "0", retail_version));
}

// The account e-mail is written on every call, so a test can check that it doesn't show up
// anywhere else.
void GameFolder::write_config_wtf(std::optional<std::string_view> advanced_combat_logging) {
    std::string text = "SET locale \"enGB\"\r\nSET portal \"EU\"\r\n";
    text += fmt::format("SET accountName \"{}\"\r\n", account_email);
    text += "SET lastAddonVersion \"120001\"\r\n";
    // The value goes inside the quotes exactly as given, so a test can also write values other
    // than 0 and 1.
    if (advanced_combat_logging) text += fmt::format("SET advancedCombatLogging \"{}\"\r\n", *advanced_combat_logging);
    text += "SET gxWindow \"1\"\r\n";
    write_file(retail / "WTF" / "Config.wtf", text);
}

std::filesystem::path GameFolder::add_character(std::string_view account, std::string_view realm,
                                                std::string_view name, WallTime played,
                                                std::optional<std::string_view> addons_txt) {
    // Names are UTF-8 (where paths are UTF-16, a plain string would be read in the C locale's code page).
    const auto folder = retail / "WTF" / "Account" / utf8_path(account) / utf8_path(realm) / utf8_path(name);
    write_file(folder / "config-cache.wtf", "SET lastCharacterIndex \"0\"\r\n");
    // The time is set after the file is written, because writing would move the time to now.
    set_modified(folder / "config-cache.wtf", played);
    // AddOns.txt is written only when text is given, so a character can also lack the file.
    if (addons_txt) write_file(folder / "AddOns.txt", *addons_txt);
    // The account folder also holds the account-wide saved variables.
    write_file(retail / "WTF" / "Account" / account / "SavedVariables" / "Corvane.lua", "CorvaneDB = nil\r\n");
    return folder;
}

void GameFolder::add_addon(std::string_view folder, std::string_view toc_name, std::string_view toc_text) {
    write_file(addons / folder / toc_name, toc_text);
    // Each addon also gets a Core.lua next to its .toc.
    write_file(addons / folder / "Core.lua", "-- an addon\r\n");
}

void set_modified(const std::filesystem::path& path, WallTime time) {
    // from_sys moves the system-clock time onto the filesystem clock that last_write_time takes.
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(time));
}

}  // namespace corvane::testing
