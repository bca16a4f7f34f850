// corvane-agent as a player runs it: a real process on temp folders.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "agent/api/http_client.h"
#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/game/addon_files.h"
#include "tests/support/child_process.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::run_program;
using testing::write_file;

// What asks a running agent to end: a termination signal, or Ctrl-C. A Windows
// console program hears no signals, only Ctrl-C and Ctrl-Break (what SIGINT
// sends there): TerminateProcess ends it without a word.
const int end_request = testing::if_windows(SIGINT, SIGTERM);
const std::vector<int> every_end_request = testing::if_windows(std::vector<int>{SIGINT}, {SIGTERM, SIGINT});
// Asks a running agent to end and checks that it ended cleanly: on Linux and
// Windows. Wine can't send a Ctrl-Break (there the agent is ended at once).
void end_cleanly(testing::ChildProcess& run) {
    run.signal(end_request);
    const auto status = run.wait(5s);
    if (!testing::under_wine()) {
        EXPECT_EQ(status, 0);
    }
}
const std::string user_agent = testing::if_windows<std::string>("corvane-agent/0.10.0 (windows; cli)",
                                                                "corvane-agent/0.10.0 (linux; cli)");

class AgentCli : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::map<std::string, std::string> env{{"CORVANE_CONFIG_DIR", dir.path().string()},
                                           {"HOME", dir.path().string()},
                                           {"PATH", "/usr/bin:/bin"}};

    testing::RunResult agent(const std::vector<std::string>& arguments) {
        return run_program(CORVANE_AGENT_PATH, arguments, env);
    }
    std::filesystem::path settings_file() const { return dir.path() / "agent" / "settings.json"; }
};

TEST_F(AgentCli, EveryCommandHasHelp) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"run", "--help"}, {"folder", "--help"},
                                          {"status", "--help"}, {"addon", "--help"}, {"addon", "install", "--help"},
                                          {"login", "--help"}, {"logout", "--help"},
                                          {"update", "check", "--help"}}) {
        auto result = agent(args);
        EXPECT_EQ(result.status, 0) << args.front();
        EXPECT_NE(result.out.find("Usage"), std::string::npos) << result.out;
    }
    EXPECT_EQ(agent({}).status, 2);
    EXPECT_EQ(agent({"folder", "--clear", "/x"}).status, 2);
}

TEST_F(AgentCli, FolderSetsShowsAndForgetsTheSavedFolder) {
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    std::filesystem::create_directories(logs);
    auto none = agent({"folder"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "no logs folder saved: Corvane looks for the game by itself\n");

    // The game folder stands for its Logs folder.
    auto set = agent({"folder", (dir / "World of Warcraft").string()});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "logs folder set to " + logs.string() + " (no combat log in it yet)\n");
    EXPECT_EQ(read_file(settings_file()), "{\n  \"logs_folder\": " + nlohmann::json(path_text(logs)).dump() + "\n}\n");

    write_file(logs / "WoWCombatLog-121426_201500.txt", "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");
    EXPECT_EQ(agent({"folder"}).out, "logs folder: " + logs.string() + " (saved)\n");

    auto cleared = agent({"folder", "--clear"});
    EXPECT_EQ(cleared.status, 0);
    EXPECT_EQ(cleared.out, "saved logs folder forgotten: Corvane looks for the game by itself\n");
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(AgentCli, FolderChecksTheChoiceAndSavesOnlyAUsableOne) {
    const auto game = dir / "World of Warcraft";
    std::filesystem::create_directories(game / "_classic_" / "Logs");
    auto classic = agent({"folder", game.string()});
    EXPECT_EQ(classic.status, 1);
    EXPECT_EQ(classic.err, game.string() + " is a World of Warcraft folder with only _classic_ in it, not retail: "
                                           "Corvane reads retail's logs only (World of Warcraft/_retail_/Logs)\n");
    auto missing = agent({"folder", (dir / "Elsewhere").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, (dir / "Elsewhere").string() +
                               " doesn't exist: give the World of Warcraft folder, its _retail_ folder, or its Logs "
                               "folder\n");
    EXPECT_FALSE(std::filesystem::exists(settings_file()));

    std::filesystem::create_directories(game / "_retail_");
    auto before_logs = agent({"folder", (game / "_retail_").string()});
    EXPECT_EQ(before_logs.status, 0) << before_logs.err;
    EXPECT_EQ(before_logs.out, "logs folder set to " + (game / "_retail_" / "Logs").string() +
                                   " (it doesn't exist yet: the game makes it when it writes its first combat log)\n");

    write_file(game / "_retail_" / "Logs" / "WoWCombatLog.txt", "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");
    auto with_logs = agent({"folder", game.string() + "/\""});
    EXPECT_EQ(with_logs.status, 0) << with_logs.err;
    EXPECT_EQ(with_logs.out, "logs folder set to " + (game / "_retail_" / "Logs").string() + "\n");
}

TEST_F(AgentCli, ClearSetsAsideSettingsItCantReadAndKeepsThem) {
    write_file(settings_file(), R"({"upload_paused": 3, "theme": "dark"})");
    std::filesystem::create_directories(dir / "Logs");
    auto set = agent({"folder", (dir / "Logs").string()});
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find("fix it, or run corvane-agent folder --clear"), std::string::npos) << set.err;
    // Nothing is rewritten unasked.
    EXPECT_EQ(read_file(settings_file()), R"({"upload_paused": 3, "theme": "dark"})");

    auto cleared = agent({"folder", "--clear"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    const auto kept = dir.path() / "agent" / "settings.json.unreadable";
    EXPECT_EQ(read_file(kept), R"({"upload_paused": 3, "theme": "dark"})");
    EXPECT_NE(cleared.out.find(kept.string()), std::string::npos) << cleared.out;
    EXPECT_EQ(agent({"folder"}).status, 0);
}

TEST_F(AgentCli, StatusReportsFoldersSettingsAndSignInWithoutTheToken) {
    write_file(settings_file(), R"({"upload_paused": true, "archive_after_minutes": 720})");
    write_file(dir / "agent" / "http_127.0.0.1_4748.json",
               R"({"server": "http://127.0.0.1:4748", "token": "very-secret-token", "user": {"id": "u1",
                   "display_name": "Aldryr"}, "device_name": "Raid-PC", "created_at": 1787011200})");
    auto json = agent({"status", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["user_agent"], user_agent);
    EXPECT_EQ(report["server"], "http://127.0.0.1:4748");
    EXPECT_EQ(report["config_folder"], (dir / "agent").string());
    EXPECT_EQ(report["development_run"], true);
    EXPECT_EQ(report["settings"]["upload_paused"], true);
    EXPECT_EQ(report["settings"]["archive_after_minutes"], 720);
    EXPECT_EQ(report["sign_in"]["state"], "kept");
    EXPECT_EQ(report["sign_in"]["user"]["display_name"], "Aldryr");

    auto text = agent({"status"});
    EXPECT_NE(text.out.find("sign-in: Aldryr on \"Raid-PC\", since 2026-08-18T00:00:00Z"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  uploading: paused"), std::string::npos) << text.out;
    for (const auto* output : {&json.out, &json.err, &text.out, &text.err}) {
        EXPECT_EQ(output->find("very-secret-token"), std::string::npos);
    }
}

// The sign-in file's time and the time an account file went up, as stored:
// shown as they are, said to be out of range, or (not a whole number of
// seconds) the sign-in can't be read. Never another date.
TEST_F(AgentCli, StoredTimesAreShownAsStoredOrSaidOutOfRange) {
    struct Case {
        const char* what;
        std::string stored;  // the JSON value
        std::string shown;   // in the status's sign-in line, or after "sent: " for the account file
    };
    const std::string unreadable = "isn't a sign-in this agent can read (created_at should be a whole number";
    const std::vector<Case> cases{
        {"a usual date", "1787011200", "2026-08-18T00:00:00Z"},
        {"1970", "0", "1970-01-01T00:00:00Z"},
        {"past the wall clock's end", "9223372800", "2262-04-12T00:00:00Z"},
        {"the year 10000", "253402300800", "a time past the year 9999 (253402300800 seconds after 1970)"},
        {"the year 1", "-62135596800", unreadable},
        {"a fraction", "1787011200.5", unreadable},
        {"a time-zone offset", "\"2026-08-18T02:00:00+02:00\"", unreadable},
    };
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    std::filesystem::create_directories(logs);
    write_file(dir / "World of Warcraft" / "_retail_" / "WTF" / "Account" / "A#1" / "SavedVariables" / "Corvane.lua",
               "CorvaneDB = {}\n");
    ASSERT_EQ(agent({"folder", logs.string()}).status, 0);
    for (const auto& c : cases) {
        write_file(dir / "agent" / "http_127.0.0.1_4748.json",
                   R"({"server": "http://127.0.0.1:4748", "token": "t", "user": {"id": "u1", "display_name": "A"},
                       "device_name": "Raid-PC", "created_at": )" + c.stored + "}");
        const auto status = agent({"status"});
        EXPECT_EQ(status.status, 0) << c.what;
        const bool readable = c.shown != unreadable;
        EXPECT_NE(status.out.find(readable ? "sign-in: A on \"Raid-PC\", since " + c.shown + "\n" : c.shown),
                  std::string::npos)
            << c.what << ": " << status.out;
        EXPECT_EQ(status.out.find("2262-04-11"), std::string::npos) << c.what;
        if (!readable) continue;

        write_file(dir / "agent" / "character-data.json",
                   R"({"ids": {"A#1": "f1"}, "sent": [{"server": "http://127.0.0.1:4748", "user": "u1",
                       "file_id": "f1", "sha256": "00", "size": 5, "at": )" + c.stored + "}]}");
        const auto characters = agent({"characters", "--json"});
        ASSERT_EQ(characters.status, 0) << c.what << ": " << characters.err;
        const auto report = nlohmann::json::parse(characters.out);
        ASSERT_EQ(report.at("account_files").size(), 1u) << characters.out;
        EXPECT_EQ(report.at("account_files")[0].at("sent").at("at"), c.shown) << c.what;
        const auto shown = agent({"characters"});
        EXPECT_NE(shown.out.find("  sent: " + c.shown + " (5 bytes"), std::string::npos) << c.what << ": " << shown.out;
    }
}

TEST_F(AgentCli, StatusShowsWhatItCantRead) {
    write_file(settings_file(), "[]");
    write_file(dir / "agent" / "http_127.0.0.1_4748.json",
               R"({"server": "https://elsewhere.example", "token": "t", "user": {"id": "u1", "display_name": "A"},
                   "device_name": "d", "created_at": 0})");
    auto json = agent({"status", "--json"});
    ASSERT_EQ(json.status, 0);
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_NE(report["settings_error"].get<std::string>().find("isn't a settings file this agent can read"),
              std::string::npos);
    EXPECT_EQ(report["sign_in"]["state"], "unreadable");
    EXPECT_NE(report["sign_in"]["error"].get<std::string>().find(
                  "is the sign-in for https://elsewhere.example, not http://127.0.0.1:4748: run corvane-agent login"),
              std::string::npos);
}

// A damaged sign-in file: run says why it is signed out, as status does, and
// neither shows the token in it nor a display name's escape sequences.
TEST_F(AgentCli, RunAndStatusSayWhyTheSignInCantBeReadWithoutItsSecretOrEscapes) {
    const auto sign_in_file = dir / "agent" / "http_127.0.0.1_4748.json";
    struct Case {
        std::string content;
        std::string why;
    };
    const Case cases[] = {
        {R"({"server": "http://127.0.0.1:4748", "token": "very-secret-token)", "parse error at line 1"},
        {R"({"server": "http://127.0.0.1:4748", "token": very-secret-token})", "parse error at line 1"},
        {R"({"server": "http://\u001b[2J\u009b2J.example", "token": "very-secret-token", "user": {"id": "u",
             "display_name": "\u001b[2J"}, "device_name": "d", "created_at": 0})",
         "is the sign-in for http://"},
    };
    for (const auto& [content, why] : cases) {
        write_file(sign_in_file, content);
        testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
        ASSERT_TRUE(run.wait_for_output("state: signed out (a sign-in failed)", 10s)) << run.out() << run.err();
        ASSERT_TRUE(run.wait_for_output("can't read the sign-in: ", 10s, true)) << run.err();
        ASSERT_TRUE(run.wait_for_output(why, 10s, true)) << run.err();
        end_cleanly(run);
        const auto status = agent({"status"});
        EXPECT_NE(status.out.find(why), std::string::npos) << status.out;
        for (const std::string* output : {&run.out(), &run.err(), &status.out, &status.err}) {
            EXPECT_EQ(output->find("very-secret-token"), std::string::npos) << *output;
            EXPECT_EQ(output->find('\x1b'), std::string::npos) << *output;
            EXPECT_EQ(output->find("\xc2\x9b"), std::string::npos) << *output;
        }
    }
}

// An address with a password in it is refused by every command that would use it.
TEST_F(AgentCli, AServerAddressWithAPasswordIsRefusedWithoutShowingIt) {
    env["CORVANE_SERVER"] = "http://player:hunter2@127.0.0.1:9";
    for (const char* command : {"run", "status", "login", "logout"}) {
        const auto result = agent({command});
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_NE(result.err.find("CORVANE_SERVER holds a user name or password"), std::string::npos) << result.err;
        EXPECT_EQ((result.out + result.err).find("hunter2"), std::string::npos) << result.out << result.err;
    }
}

TEST_F(AgentCli, RunShowsNotesAndStateAndEndsCleanlyOnATerminationRequest) {
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    write_file(logs / "WoWCombatLog-121426_201500.txt", "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");
    ASSERT_EQ(agent({"folder", logs.string()}).status, 0);

    for (int signal_number : every_end_request) {
        testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
        ASSERT_TRUE(run.wait_for_output("state: signed out; uploading off; logs folder found\n", 10s)) << run.out() << run.err();
        ASSERT_TRUE(run.wait_for_output("logs folder: " + logs.string() + " (saved)", 10s, true)) << run.err();
        if (testing::under_wine()) GTEST_SKIP() << testing::wine_sends_no_ctrl_break;
        const auto asked = std::chrono::steady_clock::now();
        run.signal(signal_number);
        const auto status = run.wait(5s);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
        EXPECT_EQ(status, 0);
        EXPECT_NE(run.err().find(user_agent + "; server http://127.0.0.1:4748; settings in " +
                                 (dir / "agent").string()),
                  std::string::npos)
            << run.err();
        EXPECT_NE(run.err().find("Z asked to end: quitting\n"), std::string::npos) << run.err();
        EXPECT_NE(run.err().find("Z quitting\n"), std::string::npos);
        EXPECT_NE(run.err().find("Z stopped\n"), std::string::npos);
    }
}

TEST_F(AgentCli, RunShowsTheActivityFactsOfTheLogBeingWritten) {
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    const auto log = logs / "WoWCombatLog-121426_201500.txt";
    write_file(log, "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n");
    ASSERT_EQ(agent({"folder", logs.string()}).status, 0);

    testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
    // Just written: activity is assumed until the log says more.
    ASSERT_TRUE(run.wait_for_output("state: signed out; uploading off; logs folder found; activity assumed", 10s))
        << run.out() << run.err();

    // The agent follows the log from where it was when it started, so the
    // game's lines are written until the agent has seen one.
    const auto write_until_seen = [&](const std::string& line, const std::string& state) {
        for (int tries = 0; tries < 20; ++tries) {
            std::ofstream(log, std::ios::app) << line;
            if (run.wait_for_output(state, 500ms)) return true;
        }
        return false;
    };
    EXPECT_TRUE(write_until_seen("12/14/2026 20:16:00.000-5  ZONE_CHANGE,2661,\"Cinderbrew Meadery\",8\n",
                                 "state: signed out; uploading off; logs folder found; in a key\n"))
        << run.out();
    EXPECT_TRUE(write_until_seen("12/14/2026 20:17:00.000-5  ENCOUNTER_START,2900,\"Brewmaster Aldryr\",8,5,2661\n",
                                 "state: signed out; uploading off; logs folder found; in a key; in a boss fight\n"))
        << run.out();

    end_cleanly(run);
}

TEST_F(AgentCli, AddonInstallsOnAGameFolderAndTheRunLogsTheAddonAndTheSetupCheck) {
    testing::GameFolder game(dir.path());
    game.add_character("12345678#1", "Silvermoon", "Aldryr", std::chrono::system_clock::now() - 1h,
                       "Details: enabled\r\nCorvane: enabled\r\n");
    const auto corvane = game.addons / "Corvane";

    auto nowhere = agent({"addon", "install"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "no game folder to install the logging addon in\n");
    ASSERT_EQ(agent({"folder", game.logs.string()}).status, 0);

    auto shown = agent({"addon"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "logs folder: " + game.logs.string() + " (saved)\nAddOns folder: " + game.addons.string() +
                             "\nlogging addon: not installed\n");
    {
        testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
        EXPECT_TRUE(run.wait_for_output("Z logging addon: not installed\n", 10s, true)) << run.err();
        end_cleanly(run);
    }

    const std::string day_before = utc_date(std::chrono::system_clock::now());
    auto installed = agent({"addon", "install"});
    const std::string day_after = utc_date(std::chrono::system_clock::now());
    ASSERT_EQ(installed.status, 0) << installed.err;
    const std::string day = installed.out.find(day_before) != std::string::npos ? day_before : day_after;
    EXPECT_EQ(installed.out, "logging addon 1.2.1 installed in " + corvane.string() +
                                 "\nconsent to the Corvane addon recorded (revision 2, " + day +
                                 "): Corvane keeps it updated\nsharing character data turned on (agreed with the "
                                 "addon's install)\n");
    for (const auto& file : built_in_addon_files()) EXPECT_EQ(read_file(corvane / file.name), file.text);
    auto settings = nlohmann::json::parse(read_file(settings_file()));
    EXPECT_EQ(settings["addon_consent"], nlohmann::json({{"revision", 2}, {"agreed_on", day}}));
    EXPECT_EQ(settings["share_character_data"], true);
    EXPECT_EQ(agent({"addon", "status"}).out, "logs folder: " + game.logs.string() + " (saved)\nAddOns folder: " +
                                                  game.addons.string() + "\nlogging addon: version 1.2.1 (current)\n");

    settings["setup_check"] = true;
    write_file(settings_file(), settings.dump(2));
    {
        testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
        EXPECT_TRUE(run.wait_for_output(
            "Z setup check: Advanced Combat Logging is on. The Corvane addon is installed, and current for the game "
            "(12.0.1). The Corvane addon is on for the characters you've played in the last 14 days "
            "(Aldryr-Silvermoon). No other logging addon (Loggerhead, AutoCombatLogger) is installed.\n",
            10s, true))
            << run.err();
        end_cleanly(run);
        EXPECT_NE(run.err().find("Z logging addon: version 1.2.1 (current)\n"), std::string::npos) << run.err();
        EXPECT_EQ(run.err().find(testing::account_email), std::string::npos);
    }

    // A newer addon is left alone.
    std::string newer(built_in_addon_files()[2].text);
    newer.replace(newer.find("1.2.1"), 5, "1.3.0");
    write_file(corvane / "Corvane.toc", newer);
    auto refused = agent({"addon", "install"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "couldn't install the logging addon: " + corvane.string() +
                               " holds a newer version (1.3.0): it's left as it is\n");
    EXPECT_EQ(read_file(corvane / "Corvane.toc"), newer);
}

// corvane-devserver as a child process, with its data in the test's folder.
class DevServerProcess {
public:
    DevServerProcess(const std::filesystem::path& data, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--data", data.string(), "--poll-interval", "1"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process_ = std::make_unique<testing::ChildProcess>(CORVANE_DEVSERVER_PATH, arguments,
                                                           std::map<std::string, std::string>{});
        if (!process_->wait_for_output(" (data in ", 10s)) throw std::runtime_error("no devserver: " + process_->err());
        std::smatch found;
        if (!std::regex_search(process_->out(), found, std::regex("listening on (http://[0-9.:]+)"))) {
            throw std::runtime_error("no address: " + process_->out());
        }
        address_ = found[1];
    }
    ~DevServerProcess() {
        process_->signal(SIGTERM);
        process_->wait(5s);
    }
    const std::string& address() const { return address_; }

    HttpResponse call(const std::string& method, const std::string& path, const std::string& body = "",
                      const std::string& token = "") {
        HttpRequest request{method, address_ + path, {{"content-type", "application/json"}}, body};
        if (!token.empty()) request.headers.emplace_back("authorization", "Bearer " + token);
        auto response = client_.send(request);
        if (!response) throw std::runtime_error(response.error().text);
        return std::move(response.value());
    }

private:
    std::unique_ptr<testing::ChildProcess> process_;
    std::string address_;
    HttpClient client_{HttpClient::Options{10s, "corvane-tests", {}}};
};

class AgentSignIn : public AgentCli {
protected:
    std::filesystem::path sign_in_file(const std::string& address) const {
        std::string name = address.substr(7);
        std::replace(name.begin(), name.end(), ':', '_');
        return dir / "agent" / ("http_" + name + ".json");
    }
};

TEST_F(AgentSignIn, LoginRunAndLogoutAgainstTheDevserver) {
    DevServerProcess server(dir / "server", {"--auto-approve"});
    env["CORVANE_SERVER"] = server.address();
    // A stand-in browser opener that notes the address it is given. Windows
    // hands the address to the user's default browser, which no test should
    // replace: there the sign-in goes without one.
    write_file(dir / "bin" / "xdg-open", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n");
    std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    env["PATH"] = (dir / "bin").string() + ":/usr/bin:/bin";

    auto login = agent(testing::if_windows<std::vector<std::string>>({"login", "--no-browser"}, {"login"}));
    ASSERT_EQ(login.status, 0) << login.out << login.err;
    std::smatch code;
    ASSERT_TRUE(std::regex_search(login.out, code, std::regex("open (\\S+) and enter the code ([A-Z]{4}-[A-Z]{4})")))
        << login.out;
    EXPECT_EQ(code[1], server.address() + "/device");
    EXPECT_NE(login.out.find("signed in as Dev Player on "), std::string::npos) << login.out;
    if (!testing::on_windows) {
        for (int i = 0; i < 100 && !std::filesystem::exists(dir / "bin" / "opened"); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(read_file(dir / "bin" / "opened"), server.address() + "/device?user_code=" + code[2].str() + "\n");
    }

    const auto file = sign_in_file(server.address());
    EXPECT_EQ(testing::others_can_open(file), "");
    const std::string token = nlohmann::json::parse(read_file(file))["token"].get<std::string>();
    EXPECT_EQ(login.out.find(token), std::string::npos);
    EXPECT_EQ(server.call("GET", "/v1/agent/me", "", token).status, 200);

    {
        testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
        EXPECT_TRUE(run.wait_for_output("Z signed in as Dev Player\n", 10s, true)) << run.err();
        EXPECT_TRUE(run.wait_for_output("state: signed in;", 10s)) << run.out();
        end_cleanly(run);
        EXPECT_EQ(run.err().find(token), std::string::npos);
    }

    auto logout = agent({"logout"});
    EXPECT_EQ(logout.status, 0) << logout.err;
    EXPECT_EQ(logout.out, "signed out (was Dev Player)\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(server.call("GET", "/v1/agent/me", "", token).status, 401);

    auto again = agent({"logout"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "signed out (no sign-in was kept)\n");
}

// A secret planted in each input the agent reads from outside: every command
// and the service run on them, and the secret turns up in no output, no log
// and no file of the agent's but the sign-in file (and the planted inputs
// themselves, kept as they were).
TEST_F(AgentSignIn, APlantedSecretReachesNoOutputLogOrFileButTheSignInFile) {
    const std::string secret = "PLANTED-s3cret-7f3a9c";
    DevServerProcess server(dir / "server", {"--auto-approve"});
    env["CORVANE_SERVER"] = server.address();
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    write_file(logs / "WoWCombatLog-121426_201500.txt", "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");
    write_file(dir / "World of Warcraft" / "_retail_" / "WTF" / "Config.wtf",
               "SET accountName \"" + secret + "\"\nSET advancedCombatLogging \"1\"\n");
    std::vector<std::string> outputs;
    const auto command = [&](const std::vector<std::string>& arguments) {
        auto result = agent(arguments);
        outputs.push_back(result.out);
        outputs.push_back(result.err);
        return result;
    };
    const auto every_command = [&] {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"status"}, {"status", "--json"}, {"folder"}, {"addon"}, {"archive"},
              {"characters"}, {"characters", "--json"}, {"backfill", "list"}, {"backfill", "list", "--json"}}) {
            command(arguments);
        }
    };
    const auto fault = [&](const std::string& path, const std::string& body) {
        server.call("POST", "/dev/faults",
                    nlohmann::json{{"path", path}, {"status", 200}, {"body", body}}.dump());
    };

    // Server answers cut off around a device code and a token.
    fault("/v1/agent/login", R"({"device_code": ")" + secret);
    command({"login", "--no-browser"});
    fault("/v1/agent/token", R"({"token": ")" + secret + R"(", "user": )");
    command({"login", "--no-browser"});

    // A real sign-in, then an answer cut off around an upload pass while the service runs.
    ASSERT_EQ(command({"login", "--no-browser"}).status, 0);
    ASSERT_EQ(command({"folder", logs.string()}).status, 0);
    fault("/v1/agent/session", R"({"session_id": "s", "pass": ")" + secret);
    {
        testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
        EXPECT_TRUE(run.wait_for_output("state: signed in;", 10s)) << run.out() << run.err();
        std::ofstream(logs / "WoWCombatLog-121426_201500.txt", std::ios::app)
            << "12/14/2026 20:15:01.000-5  ZONE_CHANGE,2660,\"Ara-Kara, City of Echoes\",8\n";
        EXPECT_TRUE(run.wait_for_output("parse error", 15s, true)) << run.err();
        run.signal(end_request);
        run.wait(5s);
        outputs.push_back(run.out());
        outputs.push_back(run.err());
    }
    every_command();

    // Damaged files of the agent's own with the secret in them: the state files
    // while the settings can still be read, then the settings and the sign-in.
    write_file(dir / "agent" / "character-data.json", R"({"ids": {")" + secret);
    write_file(dir / "agent" / "backfill.json", R"({"logs": [")" + secret);
    write_file(dir / "agent" / "backfilled.json", R"({"logs": [")" + secret);
    every_command();
    const auto sign_in = sign_in_file(server.address());
    write_file(sign_in, R"({"server": ")" + server.address() + R"(", "token": ")" + secret);
    write_file(settings_file(), R"({"logs_folder": ")" + secret);
    write_file(dir / "agent" / "uploads.json", R"({"uploads": [{"session": ")" + secret);
    every_command();
    {
        testing::ChildProcess run(CORVANE_AGENT_PATH, {"run"}, env);
        EXPECT_TRUE(run.wait_for_output("state: signed out (a sign-in failed)", 10s)) << run.out() << run.err();
        run.signal(end_request);
        run.wait(5s);
        outputs.push_back(run.out());
        outputs.push_back(run.err());
    }
    command({"logout"});
    // A password in the server's address.
    env["CORVANE_SERVER"] = "http://player:" + secret + "@127.0.0.1:9";
    every_command();
    command({"run"});
    command({"login"});

    for (const auto& output : outputs) EXPECT_EQ(output.find(secret), std::string::npos) << output;
    const std::set<std::filesystem::path> planted{sign_in,
                                                  settings_file(),
                                                  dir / "agent" / "uploads.json",
                                                  dir / "agent" / "character-data.json",
                                                  dir / "agent" / "backfill.json",
                                                  dir / "agent" / "backfilled.json"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "agent")) {
        if (!entry.is_regular_file()) continue;
        auto kept_as = entry.path();
        if (kept_as.extension() == ".unreadable") kept_as.replace_extension();
        if (planted.count(kept_as)) continue;
        EXPECT_EQ(read_file(entry.path()).find(secret), std::string::npos) << entry.path();
    }
}

TEST_F(AgentSignIn, SigningInAgainEndsTheReplacedSignIn) {
    DevServerProcess server(dir / "server", {"--auto-approve"});
    env["CORVANE_SERVER"] = server.address();
    ASSERT_EQ(agent({"login", "--no-browser"}).status, 0);
    const auto file = sign_in_file(server.address());
    const std::string first = nlohmann::json::parse(read_file(file))["token"].get<std::string>();

    auto again = agent({"login", "--no-browser"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.out.starts_with("signed in here as Dev Player already: signing in again replaces it\n"));
    const std::string second = nlohmann::json::parse(read_file(file))["token"].get<std::string>();
    EXPECT_NE(second, first);
    EXPECT_EQ(server.call("GET", "/v1/agent/me", "", first).status, 401);
    EXPECT_EQ(server.call("GET", "/v1/agent/me", "", second).status, 200);
}

TEST_F(AgentSignIn, LoginEndsDeniedExpiredOrStopped) {
    DevServerProcess server(dir / "server", {"--code-lifetime", "2"});
    env["CORVANE_SERVER"] = server.address();
    const auto user_code_of = [](testing::ChildProcess& login) {
        EXPECT_TRUE(login.wait_for_output("Waiting for the approval", 10s)) << login.out() << login.err();
        std::smatch code;
        std::regex_search(login.out(), code, std::regex("the code ([A-Z]{4}-[A-Z]{4})"));
        return code[1].str();
    };
    {
        testing::ChildProcess login(CORVANE_AGENT_PATH, {"login", "--no-browser"}, env);
        const std::string code = user_code_of(login);
        EXPECT_EQ(server.call("POST", "/dev/codes/" + code + "/deny").status, 200);
        EXPECT_EQ(login.wait(10s), 3);
        EXPECT_NE(login.err().find("corvane-agent: the sign-in was denied on the dashboard"), std::string::npos);
    }
    {
        testing::ChildProcess login(CORVANE_AGENT_PATH, {"login", "--no-browser"}, env);
        user_code_of(login);
        EXPECT_EQ(login.wait(10s), 4);
        EXPECT_NE(login.err().find("the sign-in expired before it was approved: run corvane-agent login again"),
                  std::string::npos)
            << login.err();
    }
    {
        testing::ChildProcess login(CORVANE_AGENT_PATH, {"login", "--no-browser"}, env);
        user_code_of(login);
        if (testing::under_wine()) GTEST_SKIP() << testing::wine_sends_no_ctrl_break;
        login.signal(SIGINT);
        EXPECT_EQ(login.wait(5s), 130);
        EXPECT_NE(login.err().find("sign-in cancelled"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(sign_in_file(server.address())));
}

// A device code the server's refusal quotes back, down to one letter that
// the replacement text holds too: the login ends with the code hidden.
TEST_F(AgentSignIn, LoginEndsWithTheDeviceCodeHiddenWhateverTheCode) {
    DevServerProcess server(dir / "server", {});
    env["CORVANE_SERVER"] = server.address();
    struct Case {
        std::string device_code;
        std::string shown;  // the server's "this device code isn't known here", as the login shows it
    };
    const std::vector<Case> cases{
        {"d", "this (hidden)evice co(hidden)e isn't known here"},
        {"n", "this device code is(hidden)'t k(hidden)ow(hidden) here"},
        {"(hidden)", "this device code isn't known here"},
    };
    for (const auto& c : cases) {
        server.call("POST", "/dev/faults",
                    nlohmann::json{{"path", "/v1/agent/login"},
                                   {"status", 200},
                                   {"body", nlohmann::json{{"device_code", c.device_code},
                                                           {"user_code", "ABCD-EFGH"},
                                                           {"verification_uri", server.address() + "/device"},
                                                           {"verification_uri_complete", server.address() + "/device"},
                                                           {"expires_in", 600},
                                                           {"interval", 1}}}}
                        .dump());
        testing::ChildProcess login(CORVANE_AGENT_PATH, {"login", "--no-browser"}, env);
        EXPECT_EQ(login.wait(15s), 1) << c.device_code;
        EXPECT_NE(login.err().find(c.shown), std::string::npos) << c.device_code << ": " << login.err();
    }
}

// A stop request ends the login at once, also while a poll waits on a server
// that takes its time to answer.
TEST_F(AgentSignIn, AStopRequestEndsLoginAtOnceMidRequest) {
    if (testing::under_wine()) GTEST_SKIP() << testing::wine_sends_no_ctrl_break;
    DevServerProcess server(dir / "server", {});
    env["CORVANE_SERVER"] = server.address();
    for (const int signal_number : every_end_request) {
        server.call("POST", "/dev/faults",
                    nlohmann::json{{"path", "/v1/agent/token"}, {"delay_ms", 60000}}.dump());
        testing::ChildProcess login(CORVANE_AGENT_PATH, {"login", "--no-browser"}, env);
        ASSERT_TRUE(login.wait_for_output("Waiting for the approval", 10s)) << login.out() << login.err();
        // The fault is taken when the poll arrives: the poll is then in flight.
        bool in_flight = false;
        for (int i = 0; i < 500 && !in_flight; ++i) {
            in_flight = nlohmann::json::parse(server.call("GET", "/dev/faults").body)["faults"].empty();
            if (!in_flight) std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(in_flight);
        login.signal(signal_number);
        EXPECT_EQ(login.wait(3s), 130) << signal_number << ": " << login.err();
        EXPECT_NE(login.err().find("sign-in cancelled"), std::string::npos) << login.err();
    }
    EXPECT_FALSE(std::filesystem::exists(sign_in_file(server.address())));
}

TEST_F(AgentSignIn, LogoutSignsOutHereWhenTheServerCantBeTold) {
    std::string address;
    {
        DevServerProcess server(dir / "server", {"--auto-approve"});
        address = server.address();
        env["CORVANE_SERVER"] = address;
        ASSERT_EQ(agent({"login", "--no-browser"}).status, 0);
    }
    auto logout = agent({"logout"});
    EXPECT_EQ(logout.status, 3);
    EXPECT_TRUE(logout.err.starts_with("signed out here (was Dev Player), but the server couldn't be told: " + address +
                                       "/v1/agent/logout: "))
        << logout.err;
    EXPECT_FALSE(std::filesystem::exists(sign_in_file(address)));
}

}  // namespace
}  // namespace corvane
