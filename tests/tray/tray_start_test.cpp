// What a face's program settles before its loop, from real files in a temp
// folder: whether starting at login is offered and asked of the system's
// record, the lines it leaves, and the self-update's setup.
#include "agent/app/tray_start.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "agent/autostart/autostart_files.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Each case builds a fresh temp folder and runs tray_app_config once. The cases vary only whether
// CORVANE_CONFIG_DIR points at the config folder and whether the program path is known. Only the
// installed case expects the login store to be asked and the autostart desktop file to be written.
TEST(TrayStartTest, StartingAtLoginIsOfferedOnlyToAnInstalledProgramThatKnowsWhereItIs) {
    struct Case {
        const char* name;
        bool development;
        bool program_known;
        std::string line;  // what starting at login logs
        bool offered;
    };
    const Case cases[] = {
        {"installed", false, true, "starting at login turned on (the first run's default)", true},
        {"development run", true, true, "a development run: starting at login is left alone", false},
        {"program unknown", false, false, "can't tell where Corvane is (no path here): not starting at login", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const ConfigFolder config{dir / "config"};
        std::filesystem::create_directories(*config.location);
        const auto program = dir / "bin" / "corvane-tray";
        write_file(program, "#!/bin/sh\n");
        std::map<std::string, std::string> variables{{"HOME", (dir / "home").string()},
                                                     {"XDG_CONFIG_HOME", (dir / "xdg").string()}};
        // Pointing the variable at the config folder itself is what makes this case a development
        // run; the other two cases leave it unset and count as installed.
        if (c.development) variables["CORVANE_CONFIG_DIR"] = config.location->string();
        auto log = ProgramLog::open(dir / "logs", ProgramLog::default_limit, system_clock());
        ASSERT_TRUE(log) << c.name;
        std::vector<std::filesystem::path> asked;

        // Captures the map by value, so the lookup stays valid in every copy of env. Any name not
        // in the map reads as unset.
        const platform::EnvLookup env = [variables](const std::string& name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            if (found == variables.end()) return std::nullopt;
            return found->second;
        };
        ServiceConfig service;
        service.credentials_folder = CredentialsFolder{dir / "credentials"};
        // The game is never found and nobody is signed in, and with these inputs the welcome is
        // expected to open.
        service.find_game_folder = [] { return GameSearchResult{GameNotFound{}}; };
        TrayStart start{.env = env,
                        .config = config,
                        .log = *log,
                        .clock = system_clock(),
                        .service = std::move(service),
                        .server = "http://127.0.0.1:9",
                        .program = c.program_known ? Result<std::filesystem::path>(program) : fail_text("no path here"),
                        .login_store =
                            [&](const std::filesystem::path& asked_for) {
                                // Records each path the store is asked for, so the test can count
                                // the requests, then passes it to the real autostart files under
                                // XDG_CONFIG_HOME.
                                asked.push_back(asked_for);
                                return autostart_files(env, asked_for);
                            },
                        .web_view = WebViewCheck{true, "the web view is there"}};
        const TrayAppConfig app = tray_app_config(std::move(start));
        // Each line after its time stamp.
        std::vector<std::string> lines;
        std::istringstream written(read_file(dir / "logs" / ProgramLog::file_name));
        // Keeps what follows the first space, which drops the time stamp. A line with no space
        // keeps its whole text, since npos + 1 wraps to 0.
        for (std::string line; std::getline(written, line);) lines.push_back(line.substr(line.find(' ') + 1));

        // Starting at login's line, then the web view's; the first run's welcome says nothing.
        EXPECT_EQ(lines, (std::vector<std::string>{c.line, "the web view is there"})) << c.name;
        EXPECT_EQ(app.login.offered, c.offered) << c.name;
        EXPECT_EQ(asked.size(), c.offered ? 1u : 0u) << c.name;
        // The desktop file goes under XDG_CONFIG_HOME (dir/xdg), not under HOME.
        EXPECT_EQ(std::filesystem::exists(dir / "xdg" / "autostart" / "corvane.desktop"), c.offered) << c.name;
        EXPECT_EQ(app.welcome, WelcomeDecision::OpenWelcome) << c.name;
        ASSERT_TRUE(app.update) << c.name;
        // Only a development run turns the self-update off, with development_run_reason. The other
        // cases still get an update setup, with no off reason.
        EXPECT_EQ(app.update->off_reason,
                  c.development ? std::optional<std::string>(development_run_reason) : std::nullopt)
            << c.name;
        // The credentials folder moved in through TrayStart comes out unchanged in the app's
        // service settings.
        EXPECT_EQ(app.service->credentials_folder.location, dir / "credentials") << c.name;
    }
}

}  // namespace
}  // namespace corvane
