// A logs folder for archive tests: combat logs with chosen last-write times,
// uploads.json saying which of them the live upload sent whole, and a manual
// clock a day ahead of the real one (file creation times are real, and must
// lie well in the clock's past).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "agent/archive/archive_pass.h"
#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/upload/names_file.h"
#include "platform/file_facts.h"
#include "tests/support/gunzip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane::testing {

// Log text like the game's, varied enough that it compresses as real logs do.
inline std::string combat_lines(std::size_t bytes, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        text += "12/14 20:15:";
        text += std::to_string(10 + random() % 50);
        text += ".123  SPELL_DAMAGE,Player-1084-0A";
        text += std::to_string(random() % 100000);
        text += ",\"Corva-Draenor\",0x511,0x0,Creature-0-1469-2290-12345-";
        text += std::to_string(random() % 1000000);
        text += ",\"Training Dummy\",0xa48,0x0,";
        text += std::to_string(random() % 500000);
        text += ",0,1,0,0,0,nil,nil,nil\n";
    }
    text.resize(bytes);
    return text;
}

// Writes a log whose creation time is later than that of every log written
// before: file systems stamp creation by a coarse clock, and two logs made in
// one tick would both count as the newest.
inline void write_new_log(const std::filesystem::path& path, const std::string& bytes) {
    static std::optional<WallTime> last;
    for (;;) {
        std::filesystem::remove(path);
        write_file(path, bytes);
        const auto facts = platform::file_facts(path);
        if (!facts || !facts->created || !last || *facts->created > *last) {
            if (facts && facts->created) last = facts->created;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class ArchiveFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path logs = dir / "Logs";
    std::filesystem::path uploads = dir / "agent" / "uploads.json";
    std::filesystem::path archive_folder = logs / "Corvane archive";
    ManualClock clock{std::chrono::system_clock::now() + std::chrono::hours(24)};
    std::atomic<bool> quitting{false};
    Duration minimum_age = std::chrono::hours(12);
    NamesFile names;

    ArchiveFixture() { std::filesystem::create_directories(logs); }
    // A log is archived only once it went up whole, which is known by its key.
    void SetUp() override {
        if (under_wine()) GTEST_SKIP() << no_log_key_under_wine;
    }

    // A log last written age before the clock's now.
    std::filesystem::path add_log(const std::string& name, const std::string& bytes, Duration age) {
        const auto path = logs / name;
        write_new_log(path, bytes);
        set_age(path, age);
        return path;
    }
    void set_age(const std::filesystem::path& path, Duration age) {
        const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock.wall() - age);
        std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
    }
    std::string key_of(const std::filesystem::path& path) {
        auto facts = platform::file_facts(path);
        EXPECT_TRUE(facts && facts->created) << "the file system records no creation time";
        return key_text(log_key(facts->identity, *facts->created));
    }
    // The live upload sent stored bytes of it (all of it when not said).
    void uploaded(const std::filesystem::path& path, std::optional<std::uint64_t> stored = {}) {
        names.uploads.push_back({"s1", key_of(path), path_text(path.filename()),
                                 stored ? *stored : std::filesystem::file_size(path)});
        ASSERT_TRUE(write_names_file(uploads, names));
    }
    PassInput input() { return {logs, std::nullopt, uploads, minimum_age, std::chrono::seconds(600), {}, clock, quitting}; }
    PassOutcome pass() { return run_archive_pass(input()); }

    std::filesystem::path archive_of(const std::filesystem::path& log) {
        return archive_folder / (log.filename().string() + ".gz");
    }
    std::string archived_bytes(const std::filesystem::path& log) { return gunzip(read_file(archive_of(log))); }
    // Every file in the folder (not its subfolders), by name.
    static std::vector<std::string> names_in(const std::filesystem::path& folder) {
        std::vector<std::string> found;
        if (!std::filesystem::exists(folder)) return found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(path_text(entry.path().filename()));
        std::sort(found.begin(), found.end());
        return found;
    }
    static std::vector<std::string> texts(const PassOutcome& outcome) {
        std::vector<std::string> said;
        for (const auto& note : pass_notes(outcome)) said.push_back(note.text);
        return said;
    }
};

}  // namespace corvane::testing
