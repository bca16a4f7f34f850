/*
 * Steps a Service by hand on the fixture's manual clock, with no thread or channel. start reads
 * the kept sign-in and settings and searches for the game. handle applies one command, and step
 * does what is due and returns how long until it should run again. The tests check what each call
 * leaves behind: notes, the status, the settings file in the agent folder, the fixture's search
 * count and the pages opened.
 */
#include "agent/service/service.h"

#include <gtest/gtest.h>

#include "agent/config/credentials.h"
#include "agent/config/settings.h"
#include "tests/service/service_fixture.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;
using Notes = std::vector<std::string>;

class ServiceSteps : public testing::ServiceFixture {};

TEST_F(ServiceSteps, StartUpReadsTheKeptSignIn) {
    {
        Service service(config());
        service.start();
        // With no credentials kept, start ends signed out with no reason.
        EXPECT_EQ(service.status().sign_in, SignInStatus(sign_in_status::SignedOut{}));
    }
    ASSERT_TRUE(save_credentials(CredentialsFolder{dir / "agent"},
                                 Credentials{"http://127.0.0.1:4748", "tok", {"1", "Aldryr"}, "Workstation", 5}));
    {
        Service service(config());
        service.start();
        // With credentials kept, start leaves them Checking until a step runs the check.
        EXPECT_EQ(service.status().sign_in, SignInStatus(sign_in_status::Checking{}));
    }
    // Overwrites the same file with an empty object. The reader names the first missing field,
    // server, and the reason tells the player to run login.
    write_file(dir / "agent" / "http_127.0.0.1_4748.json", "{}");
    {
        Service service(config());
        service.start();
        const ServiceStatus status = service.status();
        const auto* out = std::get_if<sign_in_status::SignedOut>(&status.sign_in);
        ASSERT_TRUE(out && out->reason);
        EXPECT_EQ(out->reason->kind, SignOutReason::Kind::Message);
        EXPECT_EQ(out->reason->text(), "Couldn't sign in: " + (dir / "agent" / "http_127.0.0.1_4748.json").string() +
                                           " isn't a sign-in this agent can read (missing field server): run "
                                           "corvane-agent login");
    }
}

TEST_F(ServiceSteps, SearchesAgainEveryFiveMinutesWhileNothingIsFound) {
    Service service(config());
    service.start();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(take_notes(), Notes{"World of Warcraft not found"});
    EXPECT_EQ(service.status().logs_folder.state, LogsFolderStatus::State::NotFound);

    // The re-check of the logs folder wakes the service at least every half second.
    EXPECT_EQ(service.step(), 500ms);
    // 299 s after the first search no new one runs; at 300 s the second does.
    clock->advance(299s);
    service.step();
    EXPECT_EQ(searches, 1);
    clock->advance(1s);
    service.step();
    EXPECT_EQ(searches, 2);
    // Still not found: nothing new to say.
    EXPECT_TRUE(take_notes().empty());

    // From now on the fixture's search finds an install, and the third search, another 300 s
    // later, picks it up.
    search_result = GameFound{testing::found_install(dir / "World of Warcraft"), {}};
    clock->advance(300s);
    service.step();
    EXPECT_EQ(searches, 3);
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    EXPECT_EQ(take_notes(), (Notes{"logs folder: " + logs.string() + " (found: a usual install folder)",
                                   "logging addon: not installed"}));
    // Found: no more searching.
    clock->advance(600s);
    service.step();
    EXPECT_EQ(searches, 3);
}

TEST_F(ServiceSteps, TheRecheckSeesTheFirstCombatLogArrive) {
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    std::filesystem::create_directories(logs);
    search_result = GameFound{testing::found_install(dir / "World of Warcraft"), {}};
    Service service(config());
    service.start();
    EXPECT_EQ(service.status().logs_folder.state, LogsFolderStatus::State::FoundNoLogYet);
    EXPECT_EQ(service.status().logs_folder.path, logs);

    // The first combat log appears; one 500 ms re-check later the state is FoundWithLog.
    write_file(logs / "WoWCombatLog-121426_201500.txt", "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");
    clock->advance(500ms);
    service.step();
    EXPECT_EQ(service.status().logs_folder.state, LogsFolderStatus::State::FoundWithLog);
}

TEST_F(ServiceSteps, SettingCommandsNoteAndSaveOneFieldEach) {
    struct Case {
        ServiceCommand command;
        std::vector<std::string> notes;
        std::string file;
    };
    // The cases run in order on one service, so each file shows the settings built up so far. An
    // empty expected file means no file at all: turning uploading, archiving or the setup check
    // back to its first value removes the file, while character data stays written once it is set.
    const Case cases[] = {
        {command::SetUploading{false}, {"uploading turned off"}, "{\n  \"upload_paused\": true\n}\n"},
        {command::SetUploading{true}, {"uploading turned on"}, ""},
        {command::SetArchiving{true}, {"archiving old logs turned on"}, "{\n  \"archive_after_minutes\": 720\n}\n"},
        {command::SetArchiving{false}, {"archiving old logs turned off"}, ""},
        {command::SetSetupCheck{true}, {"setup check turned on"}, "{\n  \"setup_check\": true\n}\n"},
        {command::SetSetupCheck{false}, {"setup check turned off"}, ""},
        {command::SetCharacterData{false}, {"sharing character data turned off"},
         "{\n  \"share_character_data\": false\n}\n"},
        {command::SetCharacterData{true}, {"sharing character data turned on"},
         "{\n  \"share_character_data\": true\n}\n"},
        {command::DeclineAddon{}, {"logging addon: no thanks (the menu stops recommending it)"},
         "{\n  \"share_character_data\": true,\n  \"addon_declined\": true\n}\n"},
        {command::SetWelcomed{}, {}, "{\n  \"welcomed\": true,\n  \"share_character_data\": true,\n  \"addon_declined\": true\n}\n"},
    };
    Service service(config());
    service.start();
    take_notes();
    for (const auto& c : cases) {
        service.handle(c.command);
        EXPECT_EQ(take_notes(), c.notes);
        if (c.file.empty()) {
            EXPECT_FALSE(std::filesystem::exists(settings_file()));
        } else {
            EXPECT_EQ(read_file(settings_file()), c.file);
        }
    }
    // DeclineAddon also changes the addon offer in the status.
    EXPECT_EQ(service.status().addon_offer, AddonOffer::TurnedDown);
}

TEST_F(ServiceSteps, ArchivingKeepsAChosenAgeAndStoresTheDefaultAgain) {
    // A chosen age of 60 minutes is kept when archiving is turned on.
    write_file(settings_file(), R"({"archive_after_minutes": 60})");
    Service service(config());
    service.start();
    service.handle(command::SetArchiving{true});
    EXPECT_EQ(read_settings(ConfigFolder{dir / "agent"})->archive_after_minutes, 60u);
    EXPECT_TRUE(service.status().archiving_on);
    service.handle(command::SetArchiving{false});
    EXPECT_FALSE(service.status().archiving_on);
    service.handle(command::SetArchiving{true});
    // After off and on again the age is back at 720, the same value the loop test's file shows
    // when archiving is first turned on.
    EXPECT_EQ(read_settings(ConfigFolder{dir / "agent"})->archive_after_minutes, 720u);
}

TEST_F(ServiceSteps, ASavedFolderIsUsedAndForgettingItSearches) {
    const auto chosen = dir / "Logs";
    Service service(config());
    service.start();
    take_notes();
    // Setting a folder notes the change and then the folder in use, marked saved, and no game
    // search runs.
    service.handle(command::SetLogsFolder{chosen});
    EXPECT_EQ(take_notes(), (Notes{"logs folder set to " + chosen.string(), "logs folder: " + chosen.string() + " (saved)"}));
    EXPECT_EQ(service.status().logs_folder.path, chosen);
    EXPECT_FALSE(service.status().logs_folder.found_by.has_value());
    EXPECT_EQ(searches, 1);

    search_result = GameFound{testing::found_install(dir / "World of Warcraft"), {}};
    // FindAutomatically forgets the saved folder and searches at once. The settings file goes away
    // because nothing else was saved.
    service.handle(command::FindAutomatically{});
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(take_notes(), (Notes{"saved logs folder forgotten: finding it",
                                   "logs folder: " + (dir / "World of Warcraft" / "_retail_" / "Logs").string() +
                                       " (found: a usual install folder)",
                                   "logging addon: not installed"}));
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(ServiceSteps, UnreadableSettingsAreNotedOnceAndReplacedByTheNextChange) {
    // upload_paused holds a string, so the settings can't be read.
    write_file(settings_file(), R"({"upload_paused": "sometimes"})");
    const std::string error = settings_file().string() +
                              " isn't a settings file this agent can read (upload_paused should be true or false, not a "
                              "string): fix it, or run corvane-agent folder --clear";
    Service service(config());
    service.start();
    // The unreadable settings are noted once at start and kept as the problem; meanwhile uploading
    // stays on.
    EXPECT_EQ(take_notes(), (Notes{"can't read the settings (" + error + "): uploading stays on until they're fixed or replaced",
                                   "World of Warcraft not found"}));
    ASSERT_TRUE(service.status().problem);
    EXPECT_EQ(service.status().problem->text, error);

    // LookAgain searches again, the second search, but repeats no note about the settings.
    service.handle(command::LookAgain{});
    EXPECT_EQ(take_notes(), Notes{});
    EXPECT_EQ(searches, 2);

    // The next change replaces the unreadable file with one holding only this change, and clears
    // the problem.
    service.handle(command::SetUploading{false});
    EXPECT_EQ(take_notes(), (Notes{"uploading turned off",
                                   "replacing the unreadable settings (" + error +
                                       "), with uploading on and the folder as they were"}));
    EXPECT_EQ(read_file(settings_file()), "{\n  \"upload_paused\": true\n}\n");
    EXPECT_FALSE(service.status().problem.has_value());
    EXPECT_EQ(service.status().live_upload, LiveUploadStatus(live_upload_status::Off{}));
}

TEST_F(ServiceSteps, AFailedSaveIsAProblemButTheChangeStillApplies) {
    Service service(config());
    service.start();
    take_notes();
    // A path that can't be written as UTF-8 makes the save fail.
    const std::filesystem::path odd = testing::path_that_isnt_unicode();
    service.handle(command::SetLogsFolder{odd});
    const std::string error = "can't write the settings: path contains invalid UTF-8 characters";
    // The folder is applied anyway; the save error is noted between the two folder notes.
    EXPECT_EQ(take_notes(), (Notes{"logs folder set to /games/\xEF\xBF\xBD", "couldn't save the settings: " + error,
                                   "logs folder: /games/\xEF\xBF\xBD (saved)"}));
    ASSERT_TRUE(service.status().problem);
    EXPECT_EQ(service.status().problem->text, error);
    EXPECT_EQ(service.status().logs_folder.path, odd);

    // The next good save clears it.
    service.handle(command::FindAutomatically{});
    EXPECT_FALSE(service.status().problem.has_value());
}

TEST_F(ServiceSteps, SignInCommandsOutsideTheirStatesDoNothing) {
    Service service(config());
    service.start();
    take_notes();
    // Cancel, OpenApproval and SignOut do nothing while signed out with no sign-in running: no
    // notes, no page, no change to the status.
    const auto before = service.status();
    service.handle(command::CancelSignIn{});
    service.handle(command::OpenApproval{});
    service.handle(command::SignOut{});
    EXPECT_TRUE(take_notes().empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(service.status(), before);
}

TEST_F(ServiceSteps, QuitStopsTheStepAndDropsLaterCommands) {
    Service service(config());
    service.start();
    take_notes();
    service.handle(command::Quit{});
    EXPECT_TRUE(service.quitting());
    // Commands after Quit are dropped, with no note and no settings file.
    service.handle(command::SetUploading{false});
    EXPECT_EQ(take_notes(), Notes{"quitting"});
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    // Once quitting, step does no work and returns 60 s.
    EXPECT_EQ(service.step(), 60s);
}

TEST_F(ServiceSteps, LiveUploadIsOffWhileSignedOutOrPausedAndWaitsOtherwise) {
    ASSERT_TRUE(save_credentials(CredentialsFolder{dir / "agent"},
                                 Credentials{"http://127.0.0.1:4748", "tok", {"1", "Aldryr"}, "Workstation", 5}));
    Service service(config());
    service.start();
    // Signed in and not paused, live upload waits for a log; pausing uploads turns it Off.
    EXPECT_EQ(service.status().live_upload, LiveUploadStatus(live_upload_status::WaitingForLog{}));
    service.handle(command::SetUploading{false});
    EXPECT_EQ(service.status().live_upload, LiveUploadStatus(live_upload_status::Off{}));
}

}  // namespace
}  // namespace corvane
