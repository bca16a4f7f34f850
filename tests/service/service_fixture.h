// A service on temp folders with a manual clock, a search the test controls,
// and its notes collected.
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "agent/service/service.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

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
