// corvane-agent service install | uninstall | status as a process, on temp
// folders, with systemctl absent, failing, or a stand-in that records what it
// was asked and does on disk what the real one does.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::run_program;
using testing::write_file;

// Records each call; fails the ones whose words are in FAKE_SYSTEMCTL_FAILS,
// saying so; enabling and disabling touch the same link the real one does.
constexpr const char* fake_systemctl = R"(#!/bin/sh
printf '%s\n' "$*" >> "$FAKE_SYSTEMCTL_LOG"
for word in $FAKE_SYSTEMCTL_FAILS; do
  case " $* " in *" $word "*) echo "Failed to $word: fake refusal" >&2; exit 1 ;; esac
done
wants="$XDG_CONFIG_HOME/systemd/user/default.target.wants"
case "$2" in
  enable) mkdir -p "$wants" && ln -sf ../corvane-agent.service "$wants/corvane-agent.service" ;;
  disable) rm -f "$wants/corvane-agent.service" ;;
  is-enabled) echo enabled ;;
  is-active) echo active ;;
  show) echo "state: signed out; uploading waiting; logs folder not found" ;;
esac
exit 0
)";

// Each test gets a fresh temp folder holding a settings folder, an XDG config home and a bin
// folder with the recording systemctl; every child process runs with the env map below unless a
// test copies and changes it.
class ServiceCommand : public ::testing::Test {
protected:
    // Declared first so it exists before the path members below, which are built from it in
    // declaration order.
    testing::TempDir dir;
    std::filesystem::path config_home = dir / "config";
    // Where install must write the unit; the wants path beside it is the link that the fake
    // systemctl's enable makes and disable removes.
    std::filesystem::path unit = config_home / "systemd" / "user" / "corvane-agent.service";
    std::filesystem::path wants = config_home / "systemd" / "user" / "default.target.wants" / "corvane-agent.service";
    // The log the fake script appends one line of arguments to per call; it only exists once
    // systemctl has been run.
    std::filesystem::path calls = dir / "systemctl-calls";
    // The bin folder comes first on PATH, so the agent finds the fake systemctl before any real
    // one; tests may change entries here before calling agent.
    std::map<std::string, std::string> env{{"CORVANE_CONFIG_DIR", (dir / "settings").string()},
                                           {"HOME", dir.path().string()},
                                           {"XDG_CONFIG_HOME", config_home.string()},
                                           {"FAKE_SYSTEMCTL_LOG", calls.string()},
                                           {"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}};

    void SetUp() override {
        write_file(dir / "bin" / "systemctl", fake_systemctl);
        // Owner read, write and execute; without the execute bit the script could not be run as
        // systemctl.
        std::filesystem::permissions(dir / "bin" / "systemctl", std::filesystem::perms::owner_all);
    }
    // Runs the built agent with the fixture's env as it is at call time, so changes such as
    // FAKE_SYSTEMCTL_FAILS made earlier in a test apply.
    testing::RunResult agent(const std::vector<std::string>& arguments) {
        return run_program(CORVANE_AGENT_PATH, arguments, env);
    }
    // An empty string means systemctl was never run, since only the script creates the log.
    std::string recorded() const { return std::filesystem::exists(calls) ? read_file(calls) : ""; }
    // Whatever the unit folder holds, temporary files included.
    std::vector<std::string> unit_folder_entries() const {
        std::vector<std::string> names;
        // A missing unit folder reads as empty, so tests checking that nothing is left hold
        // whether or not the folder itself was removed.
        if (!std::filesystem::exists(unit.parent_path())) return names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(unit.parent_path())) {
            // Directories are skipped but files and links are kept, named relative to the unit
            // folder; after install this gives corvane-agent.service and
            // default.target.wants/corvane-agent.service.
            if (!entry.is_directory()) names.push_back(entry.path().lexically_relative(unit.parent_path()).string());
        }
        // Sorted so comparisons don't depend on directory iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ServiceCommand, InstallEnablesAndStartsThenUninstallLeavesNothing) {
    auto installed = agent({"service", "install"});
    EXPECT_EQ(installed.status, 0) << installed.err;
    // The reload must come before enable so the manager sees the new unit file, and restart comes
    // last.
    EXPECT_EQ(recorded(),
              "--user daemon-reload\n"
              "--user enable corvane-agent.service\n"
              "--user restart corvane-agent.service\n");
    EXPECT_NE(installed.out.find("journalctl --user -u corvane-agent"), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("never run at once on the same settings"), std::string::npos) << installed.out;
    const std::string text = read_file(unit);
    // The unit is expected to name the resolved absolute path of the program, not the path it was
    // started by.
    const std::string program = std::filesystem::canonical(CORVANE_AGENT_PATH).string();
    EXPECT_NE(text.find("ExecStart=\"" + program + "\" run\n"), std::string::npos) << text;
    // The settings folder this command used is the one the service uses.
    EXPECT_NE(text.find("Environment=\"CORVANE_CONFIG_DIR=" + (dir / "settings").string() + "\"\n"), std::string::npos)
        << text;

    // The enabled, active and agent lines are what the fake prints for is-enabled, is-active and
    // show.
    auto status = agent({"service", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("user service: installed (" + unit.string() +
                              ")\n  enabled: enabled\n  active: active\n"
                              "  agent: state: signed out; uploading waiting; logs folder not found\n"),
              std::string::npos)
        << status.out;
    // No mismatch warning, because the unit on disk is the one install just wrote.
    EXPECT_EQ(status.out.find("it isn't what"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("settings folder: " + (dir / "settings" / "agent").string()), std::string::npos)
        << status.out;

    // Clearing the log so that only uninstall's calls are compared below.
    std::filesystem::remove(calls);
    auto removed = agent({"service", "uninstall"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(recorded(),
              "--user daemon-reload\n"
              "--user disable --now corvane-agent.service\n"
              "--user daemon-reload\n"
              "--user reset-failed corvane-agent.service\n");
    // Both the unit and the wants link are gone: the fake's disable removes the link.
    EXPECT_EQ(unit_folder_entries(), std::vector<std::string>{});

    // A second uninstall is not an error: it exits 0 and reports the unit path.
    auto again = agent({"service", "uninstall"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "No user service is installed (" + unit.string() + ").\n");
}

TEST_F(ServiceCommand, WithoutAManagerTheUnitIsWrittenAndTheTextSaysWhatToDo) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        std::string reason;
    };
    const auto runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    // Three ways for no manager to answer: no systemctl on PATH, the fake refusing to reload or
    // report its environment, and the real systemctl pointed at an empty runtime folder; the real
    // case only checks that a bracketed reason follows.
    for (const auto& c : std::vector<Case>{
             {"absent", {{"PATH", (dir / "nowhere").string()}}, "(systemctl isn't installed)"},
             {"no bus", {{"FAKE_SYSTEMCTL_FAILS", "daemon-reload show-environment"}}, "(Failed to daemon-reload"},
             // The real one, kept away from any manager this machine may run.
             {"real", {{"PATH", "/usr/bin:/bin"}, {"XDG_RUNTIME_DIR", runtime.string()}}, "("},
         }) {
        // Each case works on a copy, so its overrides don't carry into the next case or into the
        // fixture.
        auto run_env = env;
        for (const auto& [name, value] : c.env) run_env[name] = value;
        auto installed = run_program(CORVANE_AGENT_PATH, {"service", "install"}, run_env);
        // Exit status 3 marks "unit written but no manager", apart from 0 for success and 1 for
        // failure.
        EXPECT_EQ(installed.status, 3) << c.name << installed.err;
        EXPECT_NE(installed.out.find("no user service manager answers here " + c.reason), std::string::npos)
            << c.name << installed.out;
        EXPECT_NE(installed.out.find("  systemctl --user enable --now corvane-agent\n"), std::string::npos)
            << installed.out;
        // Only the unit file exists, since no enable ever ran to make the link.
        EXPECT_EQ(unit_folder_entries(), std::vector<std::string>{"corvane-agent.service"}) << c.name;

        auto status = run_program(CORVANE_AGENT_PATH, {"service", "status"}, run_env);
        EXPECT_EQ(status.status, 0) << c.name;
        EXPECT_NE(status.out.find("  no user service manager answers here"), std::string::npos) << status.out;

        // Left from an earlier install while a manager ran: the link goes too.
        std::filesystem::create_directories(wants.parent_path());
        // Simulates a link left by an earlier install under a running manager; uninstall must
        // remove it along with the unit even though it still exits 3.
        std::filesystem::create_symlink("../corvane-agent.service", wants);
        auto removed = run_program(CORVANE_AGENT_PATH, {"service", "uninstall"}, run_env);
        EXPECT_EQ(removed.status, 3) << c.name << removed.err;
        EXPECT_EQ(unit_folder_entries(), std::vector<std::string>{}) << c.name;
    }
    // Only the "no bus" case reaches the fake script: its install logs a failed daemon-reload and
    // then show-environment, and its uninstall logs one daemon-reload.
    EXPECT_EQ(recorded(), "--user daemon-reload\n--user show-environment\n--user daemon-reload\n");
}

TEST_F(ServiceCommand, AServiceThatWontStartIsTakenAwayWhole) {
    // The fake matches whole words, so "enable" fails only the enable call and not "disable
    // --now"; with "restart", enable has already made the link and the rollback has to remove it.
    for (const std::string failing : {"enable", "restart"}) {
        std::filesystem::remove(calls);
        env["FAKE_SYSTEMCTL_FAILS"] = failing;
        auto installed = agent({"service", "install"});
        EXPECT_EQ(installed.status, 1) << failing;
        // The message quotes systemctl's own stderr line in brackets.
        EXPECT_EQ(installed.err, "corvane-agent: the user service didn't start (Failed to " + failing +
                                     ": fake refusal): nothing of it is left installed (if corvane-tray or "
                                     "corvane-agent run runs on these settings, quit it first)\n");
        EXPECT_EQ(unit_folder_entries(), std::vector<std::string>{}) << failing;
        // Whichever call fails, the rollback runs the same disable, reload and reset-failed
        // sequence as uninstall.
        EXPECT_NE(recorded().find("--user disable --now corvane-agent.service\n--user daemon-reload\n"
                                  "--user reset-failed corvane-agent.service\n"),
                  std::string::npos)
            << recorded();
    }
}

TEST_F(ServiceCommand, AServiceThatWontStopStaysInstalled) {
    ASSERT_EQ(agent({"service", "install"}).status, 0);
    // The fake exits before its rm, so the link survives, just as it would if the real disable had
    // failed.
    env["FAKE_SYSTEMCTL_FAILS"] = "disable";
    auto removed = agent({"service", "uninstall"});
    EXPECT_EQ(removed.status, 1);
    EXPECT_EQ(removed.err,
              "corvane-agent: the user service couldn't be stopped (Failed to disable: fake refusal): it stays "
              "installed\n");
    // The unit is kept too, because the service may still be running.
    EXPECT_EQ(unit_folder_entries(),
              (std::vector<std::string>{"corvane-agent.service", "default.target.wants/corvane-agent.service"}));
}

TEST_F(ServiceCommand, AUnitThatCantBeWrittenLeavesNothingAndAsksNothing) {
    // A file where the unit folder belongs.
    write_file(config_home / "systemd", "not a folder");
    auto installed = agent({"service", "install"});
    EXPECT_EQ(installed.status, 1);
    // Checks only the prefix, since rfind from position 0 finds a match only at the start; the OS
    // error text that follows varies.
    EXPECT_EQ(installed.err.rfind("corvane-agent: couldn't make " + unit.parent_path().string() + ": ", 0), 0u)
        << installed.err;
    // Nothing is asked of systemctl when the unit couldn't be written, and the blocking file is
    // left as it was.
    EXPECT_EQ(recorded(), "");
    EXPECT_EQ(read_file(config_home / "systemd"), "not a folder");
}

TEST_F(ServiceCommand, StatusSaysWhenAnInstalledUnitNamesAnotherProgram) {
    ASSERT_EQ(agent({"service", "install"}).status, 0);
    // The ExecStart differs from what install would write, so status must flag it.
    write_file(unit, "[Service]\nExecStart=/elsewhere/corvane-agent run\n");
    auto status = agent({"service", "status"});
    EXPECT_NE(status.out.find("  it isn't what corvane-agent service install writes here now"),
              std::string::npos)
        << status.out;
    std::filesystem::remove(calls);
    // Uninstall still removes a unit it didn't write itself.
    EXPECT_EQ(agent({"service", "uninstall"}).status, 0);
    auto none = agent({"service", "status"});
    EXPECT_NE(none.out.find("user service: not installed (" + unit.string()), std::string::npos) << none.out;
}

// The unit names the running program wherever it lies, and systemd reads
// that name back: the agent copied to a folder with every awkward character.
TEST_F(ServiceCommand, InstallFromAnOddFolderGivesAUnitSystemdAccepts) {
    // The path contains a space, an apostrophe, a percent sign, double quotes, a dollar sign and a
    // backslash.
    const auto folder = dir / "Program Files" / "it's 100% \"odd\" $HOME\\x";
    std::filesystem::create_directories(folder);
    const auto program = folder / "corvane-agent";
    // A copy, so the canonical path the unit records lies in this folder.
    std::filesystem::copy_file(CORVANE_AGENT_PATH, program);
    auto installed = run_program(program.string(), {"service", "install"}, env);
    ASSERT_EQ(installed.status, 0) << installed.err;
    // systemd starts no program by a path with a quote or a backslash: env does.
    EXPECT_NE(read_file(unit).find("\nExecStart=/usr/bin/env \"" + dir.path().string() +
                                   "/Program Files/it's 100%% \\\"odd\\\" $$HOME\\\\x/corvane-agent\" run\n"),
              std::string::npos)
        << read_file(unit);

    const auto runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    // Owner-only permissions on the runtime folder that systemd-analyze is given.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // systemd-analyze verify parses the unit as systemd would and checks that the command it names
    // can be run.
    auto checked = run_program("/usr/bin/systemd-analyze", {"--user", "verify", unit.string()},
                               {{"PATH", "/usr/bin:/bin"},
                                {"HOME", dir.path().string()},
                                {"XDG_RUNTIME_DIR", runtime.string()},
                                {"XDG_CONFIG_HOME", config_home.string()}});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    // Exit status 0 alone isn't enough: the output must also not report the ExecStart target as
    // not executable.
    EXPECT_EQ((checked.out + checked.err).find("not executable"), std::string::npos) << checked.out << checked.err;
}

}  // namespace
}  // namespace corvane
