// corvane-agent update check as a process, against the devserver as the
// update host over HTTPS, with releases signed by the minisign command.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_host.h"

namespace corvane {
namespace {

using testing::SignOptions;
using testing::UpdateHost;

// Each test gets a fresh temp folder and its own update host. check() runs the built agent as a
// child process with a minimal environment: the config folder and HOME both point at the temp
// folder, PATH holds only system folders, and the update host comes from the fixture.
class UpdateCheckCli : public ::testing::Test {
protected:
    testing::TempDir dir;
    UpdateHost host;

    // Returns the exit status and both output streams. It only sees what the host has published so
    // far, so each test publishes before calling it.
    testing::RunResult check() {
        return testing::run_program(CORVANE_AGENT_PATH, {"update", "check"},
                                    {{"CORVANE_CONFIG_DIR", dir.path().string()},
                                     {"HOME", dir.path().string()},
                                     {"PATH", "/usr/bin:/bin"},
                                     {"CORVANE_UPDATE_HOST", host.host()}});
    }
};

TEST_F(UpdateCheckCli, SaysUpToDateOrNamesTheCheckedNewerVersion) {
    // Per the expected output, 0.10.0 counts as the running version, so publishing it gives exit
    // status 0 and an up-to-date line.
    host.publish("0.10.0", "the running version");
    auto same = check();
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "no newer version of Corvane: 0.10.0 is up to date\n");

    host.publish("0.11.0", "#!/bin/sh\nexit 0\n");
    auto newer = check();
    // Status 3 means a newer release was downloaded and its signature checked. The 17 bytes are
    // the published script: "#!/bin/sh\n" is 10 characters and "exit 0\n" is 7.
    EXPECT_EQ(newer.status, 3) << newer.err;
    EXPECT_EQ(newer.out,
              "Corvane 0.11.0 is out: downloading it\n"
              "Corvane 0.11.0 downloaded, and its signature checked (corvane-0.11.0-linux-x86_64-setup.run, 17 bytes)\n");
    // Nothing is installed or kept.
    EXPECT_FALSE(std::filesystem::exists(dir / "agent" / "updates.json"));
}

TEST_F(UpdateCheckCli, RefusesATamperedInstallerAWrongKeyAndAWrongFileName) {
    const std::string name = UpdateHost::release_name("0.11.0");
    struct Case {
        std::string what;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a tampered installer",
         [&] {
             host.publish("0.11.0", "#!/bin/sh\nexit 0\n");
             // Overwrites the installer in the host's folder after it was signed, so the signature
             // no longer matches the bytes.
             testing::write_file(host.folder() / name, "#!/bin/sh\nrm -rf \"$HOME\"\n");
         },
         "the update isn't signed by Corvane's update-signing key: refused"},
        {"a wrong key", [&] { host.publish("0.11.0", "#!/bin/sh\nexit 0\n", {.key = "other"}); },
         "the update isn't signed by Corvane's update-signing key: refused"},
        {"a wrong file name",
         [&] { host.publish("0.11.0", "#!/bin/sh\nexit 0\n", {.trusted_comment = "file:corvane-setup.run"}); },
         "the signature is for corvane-setup.run, not " + name + " 0.11.0: refused"},
    };
    // Every case runs on the same fixture, and each arrange republishes 0.11.0 over the previous
    // one. Exit status 1 comes with the download line already printed, because the refusal comes
    // after the download.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        auto refused = check();
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "Corvane 0.11.0 is out: downloading it\n");
        EXPECT_EQ(refused.err, "the update check failed: " + c.error + "\n");
    }
}

}  // namespace
}  // namespace corvane
