#include <gtest/gtest.h>

#include "agent/autostart/autostart_entry.h"
#include "agent/autostart/autostart_files.h"
#include "agent/autostart/start_at_login.h"
#include "agent/config/settings.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

TEST(AutostartEntry, ExecLineQuotesEveryPathBackWhole) {
    struct Case {
        std::string path;
        std::string exec;
    };
    // Each expected Exec has two escapings on top of each other: a backslash before each of a
    // double quote, dollar sign, backtick and backslash, then every backslash doubled by the entry
    // format, and % written as %%; so a lone backslash becomes four and a quote gets two before
    // it.
    const Case cases[] = {
        {"/usr/bin/corvane-tray", R"("/usr/bin/corvane-tray")"},
        {"/home/ann/My Games/corvane-tray", R"("/home/ann/My Games/corvane-tray")"},
        {"/opt/a\"b/$HOME/`id`/corvane-tray", R"("/opt/a\\"b/\\$HOME/\\`id\\`/corvane-tray")"},
        {"/opt/back\\slash/corvane-tray", R"("/opt/back\\\\slash/corvane-tray")"},
        {"/opt/100%/corvane-tray", R"("/opt/100%%/corvane-tray")"},
        {"/opt/line\nbreak/corvane-tray", R"("/opt/line\nbreak/corvane-tray")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exec_argument(c.path), c.exec) << c.path;
        const std::string entry = autostart_entry_text(c.path);
        EXPECT_NE(entry.find("\nExec=" + c.exec + "\n"), std::string::npos) << entry;
        // However it was escaped, reading the entry back must give the exact path, line break
        // included.
        EXPECT_EQ(registered_program(entry), c.path) << entry;
        EXPECT_TRUE(entry_enabled(entry));
    }
}

TEST(AutostartEntry, ReadsTheProgramOfEntriesWrittenByOthers) {
    struct Case {
        const char* entry;
        std::optional<std::string> program;
    };
    // Spaces around "=", CRLF line ends, a quoted path and trailing arguments or field codes are
    // read; empty quotes, an unclosed quote, an empty or absent Exec, an Exec in another group and
    // a key that only starts with Exec all give no program.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=/usr/bin/corvane-tray --quiet\n", "/usr/bin/corvane-tray"},
        {"[Desktop Entry]\r\nExec = \"/opt/c v/corvane-tray\" %u\r\n", "/opt/c v/corvane-tray"},
        {"[Desktop Entry]\nExec=\"\"\n", std::nullopt},
        {"[Desktop Entry]\nExec=\"/opt/unclosed\n", std::nullopt},
        {"[Desktop Entry]\nExec=\n", std::nullopt},
        {"[Desktop Entry]\nName=Corvane\n", std::nullopt},
        {"[Desktop Action x]\nExec=/bin/other\n[Desktop Entry]\nExecFoo=/x\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(registered_program(c.entry), c.program) << c.entry;
}

TEST(AutostartEntry, TheUsersEntryDecidesAndCanBeTurnedOff) {
    const std::string on = "[Desktop Entry]\nExec=x\n";
    const std::string hidden = "[Desktop Entry]\nExec=x\nHidden=true\n";
    const std::string off_in_list = "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n";
    struct Case {
        std::optional<std::string> user;
        std::optional<std::string> machine;
        bool in_effect;
    };
    // A user entry decides whenever it exists, even against the machine's; the machine entry
    // counts only without one; Hidden=true or X-GNOME-Autostart-enabled=false turn an entry off.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false}, {on, std::nullopt, true},      {hidden, std::nullopt, false},
        {off_in_list, std::nullopt, false},  {std::nullopt, on, true},      {hidden, on, false},
        {on, hidden, true},                  {std::nullopt, hidden, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(autostart_in_effect(c.user, c.machine), c.in_effect)
            << c.user.value_or("(none)") << " / " << c.machine.value_or("(none)");
    }
}

struct StartAtLogin : ::testing::Test {
    TempDir dir;
    ConfigFolder config{dir / "config"};
    std::filesystem::path user_entry = dir / "xdg" / "autostart" / "corvane.desktop";
    std::filesystem::path machine_entry = dir / "etc" / "autostart" / "corvane.desktop";
    std::filesystem::path program = dir / "bin" / "corvane-tray";
    std::vector<std::string> log;

    // The program file must exist on disk, and the settings folder too, before start runs.
    StartAtLogin() {
        write_file(program, "#!/bin/sh\n");
        std::filesystem::create_directories(*config.location);
    }
    // Each call builds a new store over the same paths, as a fresh start of the program would.
    LoginEntry start() {
        return start_login_entry(std::unique_ptr<LoginEntryStore>(
                                     std::make_unique<AutostartFiles>(user_entry, machine_entry, program)),
                                 config, program, [this](const std::string& line) { log.push_back(line); });
    }
};

TEST_F(StartAtLogin, FirstRunTurnsItOnOnceAndLaterRunsLeaveTheSwitchAlone) {
    LoginEntry first = start();
    EXPECT_TRUE(first.offered);
    EXPECT_TRUE(first.on);
    EXPECT_EQ(first.problem, std::nullopt);
    EXPECT_EQ(log, std::vector<std::string>{"starting at login turned on (the first run's default)"});
    EXPECT_EQ(registered_program(read_file(user_entry)), program.string());
    EXPECT_TRUE(read_settings(config)->start_at_login_applied);

    // The player turned it off in the desktop's start-up list: it stays off.
    write_file(user_entry, read_file(user_entry) + "Hidden=true\n");
    log.clear();
    LoginEntry second = start();
    EXPECT_FALSE(second.on);
    EXPECT_TRUE(log.empty());

    switch_login_entry(second, true, [this](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(second.on);
    EXPECT_EQ(log.back(), "starting at login turned on");
    switch_login_entry(second, false, [this](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(second.on);
    EXPECT_EQ(log.back(), "starting at login turned off");
    // With no machine entry, turning off removes the user entry rather than hiding it.
    EXPECT_FALSE(std::filesystem::exists(user_entry));
}

TEST_F(StartAtLogin, MovedProgramIsWrittenAnew) {
    start();
    // An entry naming another path is rewritten to the current program and the move is logged with
    // both paths.
    write_file(user_entry, autostart_entry_text(dir / "old place" / "corvane-tray"));
    log.clear();
    LoginEntry entry = start();
    EXPECT_TRUE(entry.on);
    EXPECT_EQ(log, std::vector<std::string>{"starting at login now starts " + program.string() + " (it started " +
                                            (dir / "old place" / "corvane-tray").string() + ")"});
    EXPECT_EQ(registered_program(read_file(user_entry)), program.string());

    // The same program named through a link is left alone.
    std::filesystem::create_directory_symlink(dir / "bin", dir / "link");
    write_file(user_entry, autostart_entry_text(dir / "link" / "corvane-tray"));
    log.clear();
    start();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(registered_program(read_file(user_entry)), (dir / "link" / "corvane-tray").string());
}

TEST_F(StartAtLogin, TurningOffHidesAMachineWideEntry) {
    start();
    // With a machine entry present, removing the user entry would leave starting on, so turning
    // off must write a user entry that is disabled.
    write_file(machine_entry, autostart_entry_text(program));
    LoginEntry entry = start();
    switch_login_entry(entry, false, [](const std::string&) {});
    EXPECT_FALSE(entry.on);
    EXPECT_EQ(entry.problem, std::nullopt);
    EXPECT_FALSE(entry_enabled(read_file(user_entry)));
}

TEST_F(StartAtLogin, FailuresBecomeTheProblemAndNothingStops) {
    // Settings that can't be read: the entry is left as it is.
    write_file(*config.location / "settings.json", "{not json");
    LoginEntry unreadable = start();
    EXPECT_FALSE(unreadable.on);
    ASSERT_TRUE(unreadable.problem);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("can't read the settings (")) << log[0];
    EXPECT_TRUE(log[0].ends_with("): starting at login is left as it is")) << log[0];
    EXPECT_FALSE(std::filesystem::exists(user_entry));

    // No store at all.
    log.clear();
    // A store that couldn't be made still offers the switch; the problem and the log line word the
    // same cause differently, and switching on afterwards only refers back to that line.
    LoginEntry without = start_login_entry(fail_text("no folder"), config, program,
                                           [this](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(without.offered);
    EXPECT_EQ(without.problem, "can't start Corvane at login: no folder");
    EXPECT_EQ(log, std::vector<std::string>{"can't start at login: no folder"});
    switch_login_entry(without, true, [this](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(without.on);
    EXPECT_EQ(log.back(), "can't start at login (above)");

    // An entry that can't be written: the first run's flag is kept, so it isn't retried.
    std::filesystem::remove(*config.location / "settings.json");
    // A plain file where the autostart folder must go makes writing the entry fail, with
    // settings.json gone so this counts as a first run again.
    write_file(dir / "xdg" / "autostart", "a file where the folder should be");
    log.clear();
    LoginEntry blocked = start();
    EXPECT_FALSE(blocked.on);
    ASSERT_TRUE(blocked.problem);
    EXPECT_TRUE(blocked.problem->starts_with("couldn't turn on starting at login: ")) << *blocked.problem;
    EXPECT_TRUE(read_settings(config)->start_at_login_applied);
}

}  // namespace
}  // namespace corvane
