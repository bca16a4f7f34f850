// The file watch on real folders: each kind of change the follower cares
// about wakes its owner, in the folder and in folders made inside it later;
// the folder going leaves the watch incomplete. Waits are bounded by a
// generous limit and end as soon as the wake-up comes.
#include "platform/file_watch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <tuple>
#include <mutex>

#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Wakes {
public:
    platform::FileWatch::Changed callback() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    // Whether a wake-up came after the last call, within a long limit.
    bool came() {
        std::unique_lock lock(mutex_);
        const bool woken = changed_.wait_for(lock, 20s, [&] { return count_ > seen_; });
        seen_ = count_;
        return woken;
    }
    // Lets the wake-ups of what was done so far arrive, then forgets them.
    void settle() {
        std::unique_lock lock(mutex_);
        while (changed_.wait_for(lock, 200ms, [&] { return count_ > seen_; })) seen_ = count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    int seen_ = 0;
};

void append(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

TEST(FileWatch, EveryChangeAFollowerCaresAboutWakesItsOwner) {
    testing::TempDir dir;
    const auto logs = dir / "Logs";
    const auto log = logs / "WoWCombatLog-121426_201500.txt";
    testing::write_file(log, "line\n");
    fs::create_directories(logs / "RaiderIO");
    Wakes wakes;
    auto watch = platform::FileWatch::start(logs, wakes.callback());
    ASSERT_TRUE(watch) << watch.error().text;
    EXPECT_TRUE((*watch)->complete());

    const auto moved = logs / "RaiderIO" / log.filename();
    const auto made_later = logs / "Backup" / "Old";
    // Wine sees no change inside a folder that was there before the watch
    // began (RaiderIO here); Windows does.
    const bool in_old_subfolder = true;
    const std::vector<std::tuple<const char*, bool, std::function<void()>>> changes = {
        {"a line written", false, [&] { append(log, "another line\n"); }},
        {"a new log", false, [&] { testing::write_file(logs / "WoWCombatLog-121426_220000.txt", "line\n"); }},
        {"a rename", false, [&] { fs::rename(logs / "WoWCombatLog-121426_220000.txt", logs / "WoWCombatLog.txt"); }},
        {"a move into a subfolder", false, [&] { fs::rename(log, moved); }},
        {"a line written there", in_old_subfolder, [&] { append(moved, "line\n"); }},
        {"a folder made", false, [&] { fs::create_directories(made_later); }},
        {"a line written in a folder made later", false,
         [&] { testing::write_file(made_later / "WoWCombatLog.txt", "x"); }},
        {"cut short", in_old_subfolder, [&] { fs::resize_file(moved, 0); }},
        {"deleted", false, [&] { fs::remove(logs / "WoWCombatLog.txt"); }},
    };
    const bool wine = testing::under_wine();
    for (const auto& [name, unseen_by_wine, change] : changes) {
        wakes.settle();
        change();
        if (wine && unseen_by_wine) continue;
        EXPECT_TRUE(wakes.came()) << name;
    }
    EXPECT_TRUE((*watch)->complete());
    if (wine) {
        GTEST_SKIP() << "Wine sees no change inside a subfolder that was there before the watch began, and a "
                        "watched folder's removal doesn't end its watch there";
    }

    // The folder itself goes: changes in a new folder of its name go unseen.
    fs::remove_all(logs);
    EXPECT_TRUE(wakes.came());
    for (int i = 0; i < 200 && (*watch)->complete(); ++i) wakes.settle();
    EXPECT_FALSE((*watch)->complete());
}

TEST(FileWatch, AFolderThatIsntThereCantBeWatched) {
    testing::TempDir dir;
    Wakes wakes;
    auto watch = platform::FileWatch::start(dir / "Missing", wakes.callback());
    ASSERT_FALSE(watch);
    if (testing::on_windows) {
        EXPECT_FALSE(watch.error().text.empty());
    } else {
        EXPECT_EQ(watch.error().text, "No such file or directory");
    }
}

}  // namespace
}  // namespace corvane
