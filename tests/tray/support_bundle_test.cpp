/*
 * Tests the support bundle's text helpers and the dialog texts. It covers redact, which hides the
 * home folder and game account folder names, the zip's proposed name, and the about text with and
 * without a service status. It also covers the box shown for a chosen logs folder, the addon
 * question and the addon and archive explanations. Each is a pure function of its inputs, compared
 * against exact or prefix text.
 */
#include "agent/app/support_bundle.h"

#include <gtest/gtest.h>

#include "agent/app/dialog_texts.h"
#include "agent/window/explanations.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

TEST(SupportBundle, RedactsHomeAndAccountNames) {
    struct Case {
        std::string text;
        std::string home;
        std::string redacted;
    };
    // The home folder matches without regard to case or slash style and only up to a whole folder
    // name, so a longer name that starts with it is left alone. A trailing separator on the home
    // is ignored, and the text's own slash is kept after ~. The name after WTF/Account/ in any
    // case becomes <account> and ends at a separator or ')'. An empty name is left as it is.
    const Case cases[] = {
        {R"(C:\Users\Ann\AppData\Local\x and C:\Users\Annabel\y)", R"(C:\Users\Ann)",
         R"(~\AppData\Local\x and C:\Users\Annabel\y)"},
        {R"(c:/users/ann/Games, "C:\USERS\ANN")", R"(C:\Users\Ann\)", R"(~/Games, "~")"},
        {"/home/ann/.config and /home/anna/x and /home/ann", "/home/ann/", "~/.config and /home/anna/x and ~"},
        {R"(...\WTF\Account\MYACC#1\SavedVariables\...)", "/home/ann", R"(...\WTF\Account\<account>\SavedVariables\...)"},
        {"wtf/account/12345678#1 and Wtf/Account/BOB) and WTF/Account/ end", "",
         "wtf/account/<account> and Wtf/Account/<account>) and WTF/Account/ end"},
        {"/home/ann/wow/WTF/Account/SECRET/SavedVariables/Corvane.lua", "/home/ann",
         "~/wow/WTF/Account/<account>/SavedVariables/Corvane.lua"},
        // A home folder of one character would eat every "/": it is left alone.
        {"/x/y", "/", "/x/y"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact(c.text, c.home), c.redacted) << c.text;
}

TEST(SupportBundle, ProposedName) {
    // The name keeps hours and minutes and drops the seconds, so 18:04:59 gives 1804.
    const WallTime saved = std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + std::chrono::hours(18) +
                           std::chrono::minutes(4) + std::chrono::seconds(59);
    EXPECT_EQ(support_zip_name("0.10.0", saved), "Corvane-logs-0.10.0-20250131-1804.zip");
}

TEST(SupportBundle, AboutTextWithAndWithoutAStatus) {
    const WallTime saved = std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + std::chrono::hours(18) +
                           std::chrono::minutes(4) + std::chrono::seconds(5);
    AboutFacts facts;
    facts.inputs.version = "0.10.0";
    facts.inputs.settings = SettingsAvailability::NoWindow;
    facts.saved = saved;
    facts.system = "linux x86_64";
    // A size of 2048 bytes is shown as 2.0 KB, and a file with no size is shown as not there.
    facts.files = {{"corvane-tray.log", 2048}, {"corvane-tray.log.1", std::nullopt}};
    const std::string closing =
        "\nCorvane saved this zip on this computer and sent it nowhere. It holds no sign-in token, device code, or "
        "upload pass, and no game account folder name; the home folder is written ~.\n";
    // Without a status the state line says the uploader hadn't started, and without login facts
    // start at login reads as not offered.
    EXPECT_EQ(about_text(facts), "Corvane: 0.10.0\n"
                                 "System: linux x86_64\n"
                                 "Saved: 2025-01-31T18:04:05Z\n"
                                 "Settings window: not in this program (the menu keeps the settings)\n"
                                 "Start at login: not offered (a development run)\n"
                                 "State: not known (Corvane hadn't started its uploader)\n"
                                 "\nFiles:\n"
                                 "- corvane-tray.log (2.0 KB)\n"
                                 "- corvane-tray.log.1: not there\n" +
                                     closing);

    ServiceStatus status;
    status.sign_in = sign_in_status::SignedInAs{"Aldryr", false};
    status.logs_folder = {LogsFolderStatus::State::FoundNoLogYet, std::filesystem::path("/games/Logs"), std::nullopt};
    status.live_upload = live_upload_status::WaitingForLog{};
    status.addon_offer = AddonOffer::Removed;
    status.archiving_on = true;
    status.character_data = CharacterDataStatus{std::nullopt, 1, std::nullopt, true};
    facts.status = &status;
    // A login entry with a problem text shows that text in brackets after the switch's state.
    facts.inputs.login = {true, false, std::string("can't read starting at login: x")};
    const std::string about = about_text(facts);
    // Checked as one block from the start at login line up to Files, so the order of the lines is
    // part of what is tested.
    EXPECT_NE(about.find("Start at login: off (problem: can't read starting at login: x)\n"
                         "State: state: signed in (not checked yet); uploading waiting; logs folder no combat log yet\n"
                         "Sign-in: not checked yet\n"
                         "Logs folder: /games/Logs (no combat log yet; chosen in Corvane)\n"
                         "Corvane addon: no game folder to look in\n"
                         "Corvane addon offer: turned down\n"
                         "Tidy up old combat logs: on\n"
                         "Check the game's set-up: off\n"
                         "Share my character data: on (1 account file)\n"
                         "\nFiles:\n"),
              std::string::npos)
        << about;
}

TEST(DialogTexts, ChosenFolderBoxes) {
    using State = chosen_folder::Usable::State;
    // The chat command is kept whole on one line (a word joiner after its slash).
    const std::string advice =
        "in the game, turn on Advanced Combat Logging (Options > System > Network), then type /\u2060combatlog in chat "
        "before your key";
    struct Case {
        ChosenFolder chosen;
        std::optional<BoxText> box;
    };
    // A folder that already has combat logs gets no box. A usable one without logs gets an
    // information box with the advice. A missing one gets a warning that ends with the missing
    // folder's own text.
    const Case cases[] = {
        {chosen_folder::Usable{"/g/Logs", State::HasCombatLogs}, std::nullopt},
        {chosen_folder::Usable{"/g/Logs", State::NotCreatedYet},
         BoxText{BoxText::Level::Information, "Corvane will read /g/Logs. It doesn't exist yet: " + advice + "."}},
        {chosen_folder::Usable{"/g/Logs", State::LogsWithoutLogsYet},
         BoxText{BoxText::Level::Information, "Corvane will read /g/Logs. There's no combat log in it yet: " + advice + "."}},
        {chosen_folder::Usable{"/g/x", State::NoLogsAndNotLogs},
         BoxText{BoxText::Level::Information,
                 "Corvane will read /g/x, but it isn't named Logs and has no combat log in it: is it the right folder? "
                 "The game writes its logs in World of Warcraft/_retail_/Logs."}},
        {chosen_folder::Missing{"/nowhere"},
         BoxText{BoxText::Level::Warning, "That folder can't be used: " + chosen_folder::Missing{"/nowhere"}.text()}},
    };
    for (const auto& c : cases) EXPECT_EQ(chosen_folder_box(c.chosen), c.box);
}

TEST(DialogTexts, AddonQuestionAndExplanations) {
    EXPECT_EQ(addon_question(AddonState::Kind::NotInstalled)->agree, "Install");
    EXPECT_EQ(addon_question(AddonState::Kind::Outdated)->title, "Update the Corvane logging addon?");
    // Only a missing or outdated addon is asked about; the current one and another addon give no
    // question.
    EXPECT_FALSE(addon_question(AddonState::Kind::Current));
    EXPECT_FALSE(addon_question(AddonState::Kind::OtherAddon));
    const auto off = addon_explanation("/g/Interface/AddOns/Corvane", "Update", true, sharing_switch_in_settings);
    // The sharing-off explanation has three paragraphs; the second speaks of the switch and the
    // third starts with the button's word and the folder.
    ASSERT_EQ(off.size(), 3u);
    EXPECT_TRUE(off[1].starts_with("You've turned sharing your character data off, so that record stays on this "
                                   "computer; you can turn it on in Settings, to upload it"))
        << off[1];
    EXPECT_TRUE(off[2].starts_with("Update puts it in /g/Interface/AddOns/Corvane, and")) << off[2];
    const auto on = addon_explanation("/a", "Install", false, sharing_switch_once_installed);
    EXPECT_TRUE(on[1].starts_with("Corvane uploads that record to your Corvane account when the game saves it. Your "
                                  "bags, bank, vault, and currencies are visible only to you. You can turn this off "
                                  "here once the addon is installed."))
        << on[1];
    const std::string archive = paragraphs_text(archive_explanation("/g/Logs"));
    // The archive folder is joined to the logs folder with the system's separator.
    const std::string archive_folder =
        testing::if_windows<std::string>("/g/Logs\\Corvane archive", "/g/Logs/Corvane archive");
    EXPECT_NE(archive.find("into " + archive_folder + ", and remove them"), std::string::npos) << archive;
    EXPECT_NE(archive.find("for 12 hours, and never"), std::string::npos);
    // The archive explanation's joined text holds exactly four line breaks.
    EXPECT_EQ(std::count(archive.begin(), archive.end(), '\n'), 4);
}

}  // namespace
}  // namespace corvane
