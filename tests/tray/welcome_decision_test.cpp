/*
 * Checks decide_welcome over a table of settings, sign-in, game search and web view availability.
 * Each case passes callbacks that record whether the game was searched and which lines were
 * logged. The table expects a search only when fresh settings meet a signed-in user; welcomed
 * settings, a saved logs folder, no sign-in or unreadable settings all skip it. The welcome opens
 * only when the web view is there, and every readable case logs nothing. A final call with
 * unreadable settings pins down the exact log line.
 */
#include "agent/app/welcome_decision.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WelcomeDecisionTest, TheFirstRunWelcomesOnlyThoseWhoNeedIt) {
    Settings fresh;
    Settings welcomed;
    welcomed.welcomed = true;
    Settings with_folder;
    with_folder.logs_folder = "/games/wow/_retail_/Logs";
    const SettingsError unreadable{SettingsError::Kind::Parse, "/c/settings.json", "a stray comma"};
    struct Case {
        const char* name;
        Result<Settings, SettingsError> settings;
        bool signed_in;
        bool game_found;
        bool window;
        WelcomeDecision decision;
        bool searched;
    };
    const Case cases[] = {
        {"fresh", fresh, false, false, true, WelcomeDecision::OpenWelcome, false},
        {"fresh, no web view", fresh, false, false, false, WelcomeDecision::Nothing, false},
        {"seen already", welcomed, true, true, true, WelcomeDecision::Nothing, false},
        {"signed in, folder saved", with_folder, true, false, true, WelcomeDecision::MarkWelcomed, false},
        {"signed in, game found now", fresh, true, true, true, WelcomeDecision::MarkWelcomed, true},
        {"signed in, no game", fresh, true, false, true, WelcomeDecision::OpenWelcome, true},
        {"signed in, no game, no web view", fresh, true, false, false, WelcomeDecision::Nothing, true},
        {"unreadable", fail(unreadable), false, false, true, WelcomeDecision::Nothing, false},
    };
    for (const auto& c : cases) {
        bool searched = false;
        std::vector<std::string> lines;
        const auto decision = decide_welcome(
            c.settings, [&] { return c.signed_in; },
            [&] {
                searched = true;
                return c.game_found;
            },
            c.window, [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(decision, c.decision) << c.name;
        EXPECT_EQ(searched, c.searched) << c.name;
        // Only unreadable settings leave a line; every readable case logs nothing.
        EXPECT_EQ(lines.size(), c.settings ? 0u : 1u) << c.name;
    }
    std::vector<std::string> lines;
    // Every other input here favours opening, so the logged refusal can only come from the
    // unreadable settings.
    decide_welcome(fail(unreadable), [] { return true; }, [] { return true; }, true,
                   [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "can't read the settings (" + unreadable.text() + "): the welcome doesn't open");
}

}  // namespace
}  // namespace corvane
