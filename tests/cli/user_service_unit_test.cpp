// The user unit's text, read back by systemd's own checker for program paths
// and settings a player's machine may really have.
#include "cli/user_service_unit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using cli::user_service_unit_text;
using testing::TempDir;

// With no carried variables the unit has no environment lines, and a plain program path goes
// straight into ExecStart in quotes. Any change to the restart, stop or watchdog settings must
// change this expected text.
TEST(UserServiceUnit, PlainPathGivesTheWholeUnit) {
    EXPECT_EQ(user_service_unit_text("/usr/bin/corvane-agent", {}).value(),
              "# Written by \"corvane-agent service install\"; \"corvane-agent service uninstall\" removes it.\n"
              "[Unit]\n"
              "Description=Corvane agent: uploads the World of Warcraft combat log while you play\n"
              "\n"
              "[Service]\n"
              "Type=notify\n"
              "ExecStart=\"/usr/bin/corvane-agent\" run\n"
              "Restart=on-failure\n"
              "RestartPreventExitStatus=4\n"
              "RestartSec=5s\n"
              "RestartSteps=5\n"
              "RestartMaxDelaySec=5min\n"
              "TimeoutStopSec=15s\n"
              "WatchdogSec=60s\n"
              "\n"
              "[Install]\n"
              "WantedBy=default.target\n");
}

// Each case is a rule of unit_quoted. Quote and backslash get a backslash, and % is doubled. $ is
// doubled only with Dollars::Doubled. Tab and newline become \xNN escapes, and valid UTF-8 is
// kept. In text that isn't valid UTF-8, every non-ASCII byte is escaped, including the otherwise
// valid sequence after \xff.
TEST(UserServiceUnit, QuotingByTheManagersRules) {
    using cli::Dollars;
    struct Case {
        std::string text;
        Dollars dollars;
        std::string quoted;
    };
    for (const auto& c : std::vector<Case>{
             {"/a b/c", Dollars::Kept, "\"/a b/c\""},
             {"/say \"hi\"", Dollars::Kept, "\"/say \\\"hi\\\"\""},
             {"/back\\slash", Dollars::Kept, "\"/back\\\\slash\""},
             {"/100%", Dollars::Kept, "\"/100%%\""},
             {"/$HOME", Dollars::Kept, "\"/$HOME\""},
             {"/$HOME", Dollars::Doubled, "\"/$$HOME\""},
             {"/tab\there\nline", Dollars::Kept, "\"/tab\\x09here\\x0aline\""},
             {"/J\xc3\xb6rg", Dollars::Kept, "\"/J\xc3\xb6rg\""},
             {"/bad\xff\xc3\xb6", Dollars::Kept, "\"/bad\\xff\\xc3\\xb6\""},
         }) {
        EXPECT_EQ(cli::unit_quoted(c.text, c.dollars), c.quoted) << c.text;
    }
}

TEST(UserServiceUnit, AProgramPathTheManagerWontStartGoesThroughEnv) {
    // The expected line shows this path passed to /usr/bin/env as an argument instead of being the
    // program, with $HOME written as $$HOME so it isn't expanded.
    const auto text = user_service_unit_text("/games/it's $HOME/corvane-agent", {}).value();
    EXPECT_NE(text.find("\nExecStart=/usr/bin/env \"/games/it's $$HOME/corvane-agent\" run\n"), std::string::npos)
        << text;
}

TEST(UserServiceUnit, AVariableAServiceCantBeGivenIsRefusedUnquoted) {
    // An invalid UTF-8 byte, a 0x01 control byte and a carriage return each make the whole unit an
    // error. The message names the variable but never echoes its value.
    for (const std::string value : {"/a\xff", "/a\x01b", "/a\rb"}) {
        const auto text = user_service_unit_text("/usr/bin/corvane-agent", {{"CORVANE_CONFIG_DIR", value}});
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().text,
                  "CORVANE_CONFIG_DIR holds what a service can't be given (text that isn't UTF-8, or a control "
                  "character): a service can't run on it");
    }
}

TEST(UserServiceUnit, CarriesOnlyTheProgramsOwnVariablesThatAreSet) {
    // HOME and the whitespace-only CORVANE_PROCESSOR are dropped. The result comes out sorted by
    // name: CORVANE_CONFIG_DIR comes first even though CORVANE_SERVER was given first.
    const auto carried = cli::carried_environment(testing::fake_env({{"CORVANE_SERVER", "http://127.0.0.1:9"},
                                                                     {"CORVANE_PROCESSOR", "  "},
                                                                     {"CORVANE_CONFIG_DIR", "/c"},
                                                                     {"HOME", "/h"}}));
    const std::vector<std::pair<std::string, std::string>> expected{{"CORVANE_CONFIG_DIR", "/c"},
                                                                    {"CORVANE_SERVER", "http://127.0.0.1:9"}};
    EXPECT_EQ(carried, expected);
}

TEST(UserServiceUnit, UnitFolderFollowsXdgConfigHome) {
    // An absolute XDG_CONFIG_HOME gives <it>/systemd/user. A relative one falls back to
    // HOME/.config/systemd/user.
    EXPECT_EQ(cli::user_unit_folder(testing::fake_env({{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/h"}})),
              std::filesystem::path("/x/conf/systemd/user"));
    // A relative value is ignored, as the manager ignores it.
    EXPECT_EQ(cli::user_unit_folder(testing::fake_env({{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/h"}})),
              std::filesystem::path("/h/.config/systemd/user"));
}

// systemd-analyze's major version, from its first line ("systemd 252 (252.38-1~deb12u1)").
int analyzer_version() {
    const auto result = testing::run_program("/usr/bin/systemd-analyze", {"--version"}, {{"PATH", "/usr/bin:/bin"}});
    std::smatch match;
    // Gives 0 when the tool is missing, exits nonzero or prints an unexpected first line. The test
    // treats 0 as "not installed".
    if (result.status != 0 || !std::regex_search(result.out, match, std::regex("^systemd (\\d+)"))) return 0;
    return std::stoi(match[1]);
}

// Runs systemd's offline check on a unit file; its findings, one per line.
testing::RunResult verify(const TempDir& dir, const std::filesystem::path& unit) {
    // The user-mode checker is given HOME and XDG_RUNTIME_DIR inside the temp folder. The runtime
    // folder is made owner-only before the run.
    const auto runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return testing::run_program(
        "/usr/bin/systemd-analyze", {"--user", "verify", unit.string()},
        {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path().string()}, {"XDG_RUNTIME_DIR", runtime.string()}});
}

// What the checker may say of a sound unit: older managers don't know the
// back-off keys yet, and ignore them.
std::string unexpected_findings(const std::string& findings, int version) {
    std::string left;
    std::istringstream lines(findings);
    for (std::string line; std::getline(lines, line);) {
        const bool known_to_be_new = line.find("Unknown key 'RestartSteps'") != std::string::npos ||
                                     line.find("Unknown key 'RestartMaxDelaySec'") != std::string::npos;
        // Blank lines are dropped. The two back-off key warnings are dropped only below version
        // 254. For example, version 252 drops "Unknown key 'RestartSteps'", while 254 keeps it as
        // an unexpected finding.
        if (line.empty() || (version < 254 && known_to_be_new)) continue;
        left += line + "\n";
    }
    return left;
}

TEST(UserServiceUnit, SystemdReadsBackOddProgramPathsAndSettings) {
    const int version = analyzer_version();
    ASSERT_GT(version, 0) << "systemd-analyze is needed (scripts/setup-debian.sh installs it)";
    // Values a service can be given, with what the quoting must carry.
    const std::vector<std::pair<std::string, std::string>> environment{
        {"CORVANE_CONFIG_DIR", "/home/J\xc3\xb6rg/it's \"100%\" $HOME\\x\tend"},
        {"CORVANE_SERVER", "http://127.0.0.1:4748/?a=%41&b=$x"}};
    // One folder name per quoting rule: space, double quote, apostrophe, backslash, percent,
    // dollar, tab, newline, valid UTF-8 and an invalid byte.
    for (const std::string folder : {"Program Files", "say \"hi\"", "it's mine", "back\\slash", "100% sure", "$HOME",
                                     "tab\there", "new\nline", "J\xc3\xb6rg", "bad\xff"}) {
        TempDir dir;
        // The checker finds the program by the path it read, so a wrong
        // reading is a program that isn't there.
        const auto program = dir / "games" / folder / "corvane-agent";
        testing::write_file(program, "#!/bin/sh\nexit 0\n");
        // Owner-only with execute, so the checker finds an executable program at the path it read
        // from the unit.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const auto unit = dir / "units" / "corvane-agent.service";
        testing::write_file(unit, user_service_unit_text(program, environment).value());
        const auto result = verify(dir, unit);
        EXPECT_EQ(result.status, 0) << folder << "\n" << result.out << result.err;
        // Both streams are filtered together, because the checker's findings may go to either.
        EXPECT_EQ(unexpected_findings(result.out + result.err, version), "") << folder;
    }
}

TEST(UserServiceUnit, TheCheckerCatchesAProgramThatIsntThere) {
    TempDir dir;
    const auto unit = dir / "units" / "corvane-agent.service";
    // The program is never created, so a failing check here shows that the previous test's passes
    // do mean the path was read correctly.
    testing::write_file(unit, user_service_unit_text(dir / "gone" / "corvane-agent", {}).value());
    const auto result = verify(dir, unit);
    EXPECT_NE(result.status, 0);
    EXPECT_NE((result.out + result.err).find("is not executable"), std::string::npos) << result.out << result.err;
}

}  // namespace
}  // namespace corvane
