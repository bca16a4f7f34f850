// The archive under real faults: a full disk while the gzip copy is written,
// the process killed at every step of a pass, a log the system won't let go.
// After each, no log is lost, no partial copy passes for an archive, and the
// next passes clean up and carry on.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "tests/archive/archive_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;

class ArchiveFaults : public testing::ArchiveFixture {
protected:
    std::string bytes = testing::combat_lines(2 * 1048576 + 5);
    std::filesystem::path log;

    void SetUp() override {
        minimum_age = 1h;
        make_logs();
    }
    // The log, sent whole, then a newer log: the newest by both its times.
    void make_logs() {
        std::filesystem::remove_all(logs);
        names.uploads.clear();
        log = add_log("WoWCombatLog-121026_201500.txt", bytes, 30h);
        uploaded(log);
        add_log("WoWCombatLog-121126_201500.txt", "newer\n", 25h);
    }

    // The log is where it was, whole, or its archive holds it; nothing else passes for an archive.
    void expect_nothing_lost() {
        if (std::filesystem::exists(log)) {
            EXPECT_EQ(read_file(log), bytes);
        } else {
            ASSERT_TRUE(std::filesystem::exists(archive_of(log))) << "the log went without its archive";
            EXPECT_EQ(archived_bytes(log), bytes);
        }
        for (const auto& name : names_in(archive_folder)) {
            if (name.ends_with(".gz")) {
                EXPECT_EQ(testing::gunzip(read_file(archive_folder / name)), bytes) << name;
            }
        }
    }
    void expect_archived() {
        EXPECT_FALSE(std::filesystem::exists(log));
        EXPECT_EQ(archived_bytes(log), bytes);
        EXPECT_EQ(names_in(archive_folder),
                  (std::vector<std::string>{"WoWCombatLog-121026_201500.txt.gz", "archiving.lock"}));
        EXPECT_EQ(names_in(logs), (std::vector<std::string>{"Corvane archive", "WoWCombatLog-121126_201500.txt"}));
    }
};

TEST_F(ArchiveFaults, AProcessKilledAtAnyStepLosesNothingAndTheNextPassesFinish) {
    const ArchiveStep steps[] = {ArchiveStep::Copying, ArchiveStep::Written, ArchiveStep::ReadingBack,
                                 ArchiveStep::Checked, ArchiveStep::Named,   ArchiveStep::Claimed,
                                 ArchiveStep::Deleted};
    for (const ArchiveStep kill_at : steps) {
        SCOPED_TRACE(static_cast<int>(kill_at));
        clock.set_wall(std::chrono::system_clock::now() + 24h);
        make_logs();

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto in = input();
            in.observe = [&](ArchiveStep step, const ArchiveCandidate&, std::uint64_t done) {
                // Mid-way through the copy: after its first MiB.
                if (step == kill_at && (step != ArchiveStep::Copying || done > 1048576)) raise(SIGKILL);
            };
            run_archive_pass(in);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the pass never reached the step";
        expect_nothing_lost();

        // Moments later: what the killed pass left is too young to be taken for a leftover.
        clock.set_wall(std::chrono::system_clock::now() + 1min);
        pass();
        expect_nothing_lost();

        // Ten minutes on, everything is cleaned up and the log is archived.
        clock.set_wall(std::chrono::system_clock::now() + 11min);
        const auto outcome = pass();
        expect_nothing_lost();
        expect_archived();
        for (const auto& said : texts(outcome)) EXPECT_FALSE(said.starts_with("couldn't")) << said;
    }
}

// Holds a small file system in the archive folder's place, or a limit on file sizes.
struct DiskFault {
    const char* what;
    bool (*start)(const std::filesystem::path& archive_folder);
    void (*end)(const std::filesystem::path& archive_folder);
    const char* error;
};

rlimit saved_limit{};

const DiskFault disk_faults[] = {
    {"a full file system",
     [](const std::filesystem::path& folder) {
         std::filesystem::create_directories(folder);
         return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
     },
     [](const std::filesystem::path& folder) { ::umount2(folder.c_str(), MNT_DETACH); }, "No space left on device"},
    {"a file size limit",
     [](const std::filesystem::path&) {
         signal(SIGXFSZ, SIG_IGN);
         getrlimit(RLIMIT_FSIZE, &saved_limit);
         rlimit small = saved_limit;
         small.rlim_cur = 256 * 1024;
         return setrlimit(RLIMIT_FSIZE, &small) == 0;
     },
     [](const std::filesystem::path&) { setrlimit(RLIMIT_FSIZE, &saved_limit); }, "File too large"},
};

TEST_F(ArchiveFaults, ADiskThatFillsUpKeepsTheLogAndLeavesNoPartialCopy) {
    // Bytes that don't compress: the copy needs as much room as the log.
    std::mt19937_64 random(7);
    bytes.resize(2 * 1048576);
    for (char& c : bytes) c = static_cast<char>(random());
    make_logs();

    for (const auto& fault : disk_faults) {
        SCOPED_TRACE(fault.what);
        if (!fault.start(archive_folder)) {
            // Mounting needs root; the size limit stands for a full disk everywhere.
            fault.end(archive_folder);
            std::cout << "[ SKIPPED  ] " << fault.what << ": " << std::strerror(errno) << "\n";
            continue;
        }
        const auto outcome = pass();
        const auto left = names_in(archive_folder);
        fault.end(archive_folder);
        EXPECT_EQ(texts(outcome), std::vector<std::string>{fmt::format("couldn't archive {}: {}; trying again later",
                                                                       log.string(), fault.error)});
        EXPECT_EQ(read_file(log), bytes);
        EXPECT_EQ(left, std::vector<std::string>{"archiving.lock"});
    }
    pass();
    expect_archived();
}

// Marks a file immutable, so that not even its owner can delete it.
class Immutable {
public:
    explicit Immutable(const std::filesystem::path& path) : path_(path) { set(FS_IMMUTABLE_FL); }
    ~Immutable() { release(); }
    bool held() const { return held_; }
    void release() {
        if (held_) held_ = !set(0);
    }

private:
    bool set(int flags) {
        const int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return false;
        int current = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &current) == 0;
        current = (current & ~FS_IMMUTABLE_FL) | flags;
        done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &current) == 0;
        ::close(descriptor);
        held_ = done && flags != 0;
        return done;
    }
    std::filesystem::path path_;
    bool held_ = false;
};

TEST_F(ArchiveFaults, ALogThatCantBeRemovedIsTriedAgainWithoutCompressingItAgain) {
    Immutable pinned(log);
    if (!pinned.held()) GTEST_SKIP() << "this file system or user can't mark a file immutable";
    int copies = 0;
    auto in = input();
    in.observe = [&](ArchiveStep step, const ArchiveCandidate&, std::uint64_t) {
        if (step == ArchiveStep::Written) ++copies;
    };

    auto outcome = run_archive_pass(in);
    ASSERT_EQ(outcome.logs.size(), 1u);
    const auto* not_removed = std::get_if<archive_outcome::NotRemoved>(&outcome.logs[0]);
    ASSERT_NE(not_removed, nullptr);
    EXPECT_EQ(texts(outcome), std::vector<std::string>{fmt::format(
                                  "archived {} into {}, but it can't be removed ({}): another program may have it "
                                  "open; trying again later",
                                  log.string(), archive_of(log).string(), not_removed->error)});
    EXPECT_EQ(read_file(log), bytes);
    EXPECT_EQ(archived_bytes(log), bytes);
    EXPECT_FALSE(std::filesystem::exists(logs / "WoWCombatLog-121026_201500.txt.removing"));

    in.waiting = outcome.waiting;
    outcome = run_archive_pass(in);
    EXPECT_TRUE(std::holds_alternative<archive_outcome::NotRemoved>(outcome.logs.at(0)));
    pinned.release();
    in.waiting = outcome.waiting;
    outcome = run_archive_pass(in);
    EXPECT_TRUE(std::holds_alternative<archive_outcome::Archived>(outcome.logs.at(0)));
    EXPECT_EQ(copies, 1) << "compressed once, removed at the third pass";
    EXPECT_TRUE(outcome.waiting.empty());
    expect_archived();
}

}  // namespace
}  // namespace corvane
