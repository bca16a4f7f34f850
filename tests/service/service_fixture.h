// A service on temp folders with a manual clock, a search the test controls,
// and its notes collected.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "agent/service/service.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

// The service's wake-ups from its file watches, counted from another thread,
// for tests that wait on a watch instead of moving the clock.
class WakeCounter {
public:
    std::function<void()> hook() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++count_;
            woken_.notify_all();
        };
    }
    // Whether a wake-up came since the last wait (or forget), within the limit.
    bool wait(Duration limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        const bool came = woken_.wait_for(lock, limit, [&] { return count_ > 0; });
        count_ = 0;
        return came;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        count_ = 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int count_ = 0;
};

class ServiceFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    GameSearchResult search_result = GameNotFound{};
    int searches = 0;

    ServiceConfig config() {
        ServiceConfig c;
        c.server = "http://127.0.0.1:4748";
        c.config_folder = {dir / "agent"};
        c.credentials_folder = {dir / "agent"};
        c.device_name = "Workstation";
        c.clock = clock;
        // The service is stepped by hand on a manual clock: it looks at the
        // logs folder as it does where no watch can tell it of changes.
        c.watch_logs_folder = false;
        c.note_sink = [this](const std::string& note) {
            std::lock_guard lock(notes_mutex);
            notes.push_back(note);
        };
        c.find_game_folder = [this] {
            ++searches;
            return search_result;
        };
        c.open_address = [this](const std::string& address) {
            opened.push_back(address);
            return Status{};
        };
        return c;
    }
    // A test's configuration woken by its watches on the logs folder and the
    // account files, which the counter sees.
    static ServiceConfig watched(ServiceConfig c, WakeCounter& wakes) {
        c.watch_logs_folder = true;
        c.wake = wakes.hook();
        return c;
    }

    std::vector<std::string> take_notes() {
        std::lock_guard lock(notes_mutex);
        return std::exchange(notes, {});
    }

    std::filesystem::path settings_file() const { return dir.path() / "agent" / "settings.json"; }

    std::mutex notes_mutex;
    std::vector<std::string> notes;
    std::vector<std::string> opened;
};

inline FoundInstall found_install(const std::filesystem::path& game) {
    return FoundInstall{SearchSource{SearchSource::Kind::UsualFolder, "", ""}, game, game / "_retail_", true, false};
}

}  // namespace corvane::testing
