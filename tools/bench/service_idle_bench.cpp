// The service's cost while nothing happens: it should sleep between its
// deadlines, waking for the logs folder's look (every 5 s while its watch
// works, twice a second without one) and for nothing else. Runs the real loop
// on the system clock for a while (60 s unless a number of seconds is given)
// in each of these setups, and reports CPU time and wakeups:
// - signed out, the logs folder watched, then without a watch;
// - signed in to a corvane-devserver (a child process, outside the figures),
//   not sharing character data, then sharing it with one account file: what
//   sharing adds is the difference;
// - signed out, the logs folder missing at start and made as the measuring
//   starts: once it is there, the watch should take over the looking.
#include <fmt/format.h>
#include <sys/resource.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

#include "agent/service/service_thread.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace corvane;

struct Usage {
    double cpu_ms;
    long wakeups;  // voluntary context switches: the times a thread went to sleep
};

Usage usage() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return {ms(self.ru_utime) + ms(self.ru_stime), self.ru_nvcsw};
}

struct Setup {
    const char* name;
    bool watched = true;
    bool signed_in = false;
    bool sharing = false;
    bool logs_made_late = false;
};

// corvane-devserver approving every sign-in, and corvane-agent's own commands
// to sign in and to choose the sharing, as a player would.
class SignedInFolder {
public:
    explicit SignedInFolder(const std::filesystem::path& root)
        : root_(root),
          server_(CORVANE_DEVSERVER_PATH,
                  {"--listen", "127.0.0.1:0", "--auto-approve", "--poll-interval", "0", "--data",
                   (root / "server").string()},
                  {{"PATH", "/usr/bin:/bin"}}) {
        if (!server_.wait_for_output(" (data in", std::chrono::seconds(10))) {
            throw std::runtime_error("the devserver didn't start: " + server_.err());
        }
        std::smatch found;
        const std::string out = server_.out();
        if (!std::regex_search(out, found, std::regex("listening on (http://[0-9.:]+)"))) {
            throw std::runtime_error("no devserver address: " + out);
        }
        address_ = found[1];
        agent({"login", "--no-browser"});
    }

    const std::string& address() const { return address_; }
    std::filesystem::path folder() const { return root_ / "config" / "agent"; }
    void share(bool on) { agent({"characters", "share", on ? "on" : "off"}); }

private:
    void agent(const std::vector<std::string>& arguments) {
        const auto result = testing::run_program(CORVANE_AGENT_PATH, arguments,
                                                 {{"CORVANE_CONFIG_DIR", (root_ / "config").string()},
                                                  {"CORVANE_SERVER", address_},
                                                  {"HOME", root_.string()},
                                                  {"PATH", "/usr/bin:/bin"}});
        if (result.status != 0) throw std::runtime_error("corvane-agent failed: " + result.out + result.err);
    }

    std::filesystem::path root_;
    testing::ChildProcess server_;
    std::string address_;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    testing::TempDir dir;
    const auto game = dir / "World of Warcraft";
    const auto logs = game / "_retail_" / "Logs";
    const auto write_log = [&] {
        testing::write_file(logs / "WoWCombatLog-121426_201500.txt",
                            "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");
    };
    write_log();
    testing::write_file(game / "_retail_" / "WTF" / "Account" / "BENCH#1" / "SavedVariables" / "Corvane.lua",
                        "CorvaneCharacters = {}\n");
    SignedInFolder signed_in(dir / "signed-in");

    const Setup setups[] = {
        {"signed out, the logs folder watched"},
        {"signed out, without a watch", false},
        {"signed in, not sharing character data", true, true, false},
        {"signed in, sharing character data", true, true, true},
        {"signed out, the logs folder made as the measuring starts", true, false, false, true},
    };
    for (const Setup& setup : setups) {
        if (setup.signed_in) signed_in.share(setup.sharing);
        if (setup.logs_made_late) std::filesystem::remove_all(logs);
        ServiceConfig config;
        config.server = signed_in.address();
        const auto folder = setup.signed_in ? signed_in.folder() : dir / "signed-out";
        config.config_folder = {folder};
        config.credentials_folder = {folder};
        config.watch_logs_folder = setup.watched;
        config.find_game_folder = [&] {
            return GameSearchResult{GameFound{FoundInstall{SearchSource{SearchSource::Kind::UsualFolder, "", ""}, game,
                                                           game / "_retail_", true, true},
                                              {}}};
        };
        auto service = ServiceHandle::spawn(std::move(config), nullptr, nullptr).value();
        // Past start-up: the account check, the first live upload and the
        // account file's send after its settle time of 5 s.
        std::this_thread::sleep_for(setup.signed_in ? std::chrono::milliseconds(8000) : std::chrono::milliseconds(500));
        if (setup.logs_made_late) write_log();

        const Usage before = usage();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const Usage after = usage();
        service->stop(std::chrono::seconds(2));

        const double cpu = after.cpu_ms - before.cpu_ms;
        // The waiting main thread accounts for one of the switches.
        const long wakeups = after.wakeups - before.wakeups - 1;
        fmt::print("service idle for {} s, {}: CPU {:.1f} ms ({:.4f}% of one core), {} wakeups ({:.2f} a second; "
                   "the logs folder's look asks for {})\n",
                   seconds, setup.name, cpu, cpu / (seconds * 10.0), wakeups, double(wakeups) / seconds,
                   setup.watched ? "0.20" : "2.00");
    }
    return 0;
}
