// corvane-agent run as the user's service manager starts it: notices over a
// datagram socket named by NOTIFY_SOCKET, the watchdog's WATCHDOG_USEC, the
// journal's JOURNAL_STREAM, and the settings folder's single-instance lock.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The manager's end of the notices: a datagram socket in a temp folder.
class NotifySocket {
public:
    explicit NotifySocket(const std::filesystem::path& path) : path_(path) {
        descriptor_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // The kernel stamps each notice as it arrives, so a test slow to read
        // doesn't shift the times it compares.
        const int on = 1;
        stamped_ = setsockopt(descriptor_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
    }
    ~NotifySocket() { close(descriptor_); }
    bool bound() const { return bound_ && stamped_; }

    struct Notice {
        std::string text;
        // When it arrived, by the wall clock.
        std::chrono::nanoseconds at;
    };
    // The next notice, or nothing within the limit.
    std::optional<Notice> next(std::chrono::milliseconds limit) {
        pollfd watched{descriptor_, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
        char buffer[4096];
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(descriptor_, &message, 0);
        if (got < 0) return std::nullopt;
        std::chrono::nanoseconds at{0};
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                at = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
            }
        }
        return Notice{std::string(buffer, static_cast<std::size_t>(got)), at};
    }
    // Notices until one equals text (included), or nothing within the limit.
    std::optional<std::vector<Notice>> until(const std::string& text, std::chrono::milliseconds limit) {
        std::vector<Notice> seen;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            auto notice = next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!notice) break;
            seen.push_back(*notice);
            if (notice->text == text) return seen;
        }
        return std::nullopt;
    }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    bool bound_ = false;
    bool stamped_ = false;
};

class AgentUnderManager : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::map<std::string, std::string> env{
        {"CORVANE_CONFIG_DIR", dir.path().string()}, {"HOME", dir.path().string()}, {"PATH", "/usr/bin:/bin"}};
};

std::vector<std::string> texts_of(const std::vector<NotifySocket::Notice>& notices, std::string_view prefix) {
    std::vector<std::string> texts;
    for (const auto& notice : notices) {
        if (notice.text.starts_with(prefix)) texts.push_back(notice.text);
    }
    return texts;
}

// Each state line the agent printed, without its time.
std::vector<std::string> state_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        if (const auto space = line.find(' '); space != std::string::npos) lines.push_back(line.substr(space + 1));
    }
    return lines;
}

TEST_F(AgentUnderManager, ReadyStatusWatchdogAndStoppingReachTheManager) {
    NotifySocket manager(dir / "notify");
    ASSERT_TRUE(manager.bound());
    env["NOTIFY_SOCKET"] = (dir / "notify").string();
    env["WATCHDOG_USEC"] = "2000000";
    testing::ChildProcess agent(CORVANE_AGENT_PATH, {"run"}, env);

    auto started = manager.until("READY=1", 20s);
    ASSERT_TRUE(started) << agent.err();
    // The first state line may come just before or just after.
    ASSERT_TRUE(agent.wait_for_output("state: ", 10s));

    // Half the limit apart: never much sooner, never as late as the limit.
    std::vector<std::chrono::nanoseconds> pings;
    std::vector<NotifySocket::Notice> running = *started;
    while (pings.size() < 4) {
        auto notice = manager.next(10s);
        ASSERT_TRUE(notice) << "no notice for 10 s";
        running.push_back(*notice);
        if (notice->text == "WATCHDOG=1") pings.push_back(notice->at);
    }
    for (std::size_t i = 1; i < pings.size(); ++i) {
        const auto gap = pings[i] - pings[i - 1];
        EXPECT_GE(gap, 990ms);
        EXPECT_LT(gap, 2s);
    }

    agent.signal(SIGTERM);
    auto stopping = manager.until("STOPPING=1", 10s);
    ASSERT_TRUE(stopping);
    EXPECT_EQ(agent.wait(10s), 0);
    running.insert(running.end(), stopping->begin(), stopping->end());

    // The status follows the state line: the same lines, in the same order.
    std::vector<std::string> expected;
    for (const auto& line : state_lines(agent.out())) expected.push_back("STATUS=" + line);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(texts_of(running, "STATUS="), expected);
    EXPECT_EQ(texts_of(running, "READY=1").size(), 1u);
    EXPECT_EQ(running.back().text, "STOPPING=1");
}

TEST_F(AgentUnderManager, AWatchdogForAnotherProcessIsLeftAlone) {
    NotifySocket manager(dir / "notify");
    ASSERT_TRUE(manager.bound());
    env["NOTIFY_SOCKET"] = (dir / "notify").string();
    env["WATCHDOG_USEC"] = "200000";
    env["WATCHDOG_PID"] = "1";
    testing::ChildProcess agent(CORVANE_AGENT_PATH, {"run"}, env);
    ASSERT_TRUE(manager.until("READY=1", 20s)) << agent.err();
    // Ten of its intervals.
    const auto deadline = Clock::now() + 2s;
    while (Clock::now() < deadline) {
        auto notice = manager.next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (notice) {
            EXPECT_NE(notice->text, "WATCHDOG=1");
        }
    }
    agent.signal(SIGTERM);
    EXPECT_EQ(agent.wait(10s), 0);
}

// The journal stamps each line itself: the lines of the stream it reads carry
// no time of their own, the others keep theirs.
TEST_F(AgentUnderManager, LinesLoseTheirTimeOnlyOnTheJournalsStream) {
    const std::regex stamped(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ corvane-agent .* running \\(process \\d+\\)$");
    for (const bool named : {true, false}) {
        const auto errors = dir / (named ? "journal" : "file");
        const auto other = dir / "other";
        testing::write_file(errors, "");
        testing::write_file(other, "");
        struct stat facts {};
        ASSERT_EQ(stat((named ? errors : other).c_str(), &facts), 0);
        auto run_env = env;
        run_env["JOURNAL_STREAM"] = std::to_string(facts.st_dev) + ":" + std::to_string(facts.st_ino);
        // The shell hands the agent the file as its standard error, as the manager hands it the journal.
        testing::ChildProcess agent("/bin/sh", {"-c", "exec \"$0\" run 2>\"$1\"", CORVANE_AGENT_PATH, errors.string()},
                                    run_env);
        ASSERT_TRUE(agent.wait_for_output("state: ", 20s));
        agent.signal(SIGTERM);
        EXPECT_EQ(agent.wait(10s), 0);

        const std::string written = testing::read_file(errors);
        const std::string first = written.substr(0, written.find('\n'));
        if (named) {
            EXPECT_TRUE(first.starts_with("corvane-agent ")) << written;
            EXPECT_NE(written.find("\nasked to end: quitting\n"), std::string::npos) << written;
        } else {
            EXPECT_TRUE(std::regex_match(first, stamped)) << written;
        }
        // Standard output is a pipe here, never the journal's.
        EXPECT_TRUE(std::regex_search(agent.out(), std::regex("^\\d{4}-\\d\\d-\\d\\dT\\S+Z state: "))) << agent.out();
    }
}

TEST_F(AgentUnderManager, OnlyOneProgramRunsOnTheSameSettings) {
    testing::ChildProcess first(CORVANE_AGENT_PATH, {"run"}, env);
    ASSERT_TRUE(first.wait_for_output("state: ", 20s)) << first.err();
    auto second = testing::run_program(CORVANE_AGENT_PATH, {"run"}, env);
    EXPECT_EQ(second.status, 4);
    EXPECT_NE(second.err.find("already running: this one exits (corvane-agent run and corvane-tray never run at once "
                              "on the same settings: the one started second exits)\n"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_TRUE(first.running());
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(10s), 0);
}

}  // namespace
}  // namespace corvane
