// What a poll of the combat log follower hands its owner, in the order things
// happened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

namespace follow_event {

// From now on the events concern this log; reading starts at byte start.
struct NewLog {
    std::optional<std::uint64_t> key;  // known when the file system gives identities
    std::filesystem::path path;
    std::uint64_t start = 0;
    std::optional<std::string> first_line;  // the COMBAT_LOG_VERSION line, when opened at its end
    bool restarted = false;                 // the game started the same file over
    bool operator==(const NewLog&) const = default;
};

// Bytes of the current log from byte offset on; may end inside a line.
struct Data {
    std::string bytes;
    std::uint64_t offset = 0;
    bool operator==(const Data&) const = default;
};

// The current log lives at a new path now (the same file).
struct Renamed {
    std::filesystem::path old_path;
    std::filesystem::path new_path;
    bool operator==(const Renamed&) const = default;
};

// The current log is gone and wasn't found nearby; it was read up to read_up_to.
struct MovedOut {
    std::filesystem::path path;
    std::uint64_t read_up_to = 0;
    bool operator==(const MovedOut&) const = default;
};

// The log reported as moved out is back; reading carries on from position.
struct Back {
    std::filesystem::path path;
    std::uint64_t position = 0;
    bool operator==(const Back&) const = default;
};

// A log in the folder that isn't the one the game writes: one put there
// later (copied, moved or unpacked in) that is older than the log being
// followed, or one taken for the game's new log until the log the game
// really writes grew again (followed: its bytes went to the owner). It is
// never followed live and is left to the older-logs upload.
struct Older {
    std::optional<std::uint64_t> key;
    std::filesystem::path path;
    bool followed = false;
    bool operator==(const Older&) const = default;
};

}  // namespace follow_event

using FollowEvent = std::variant<follow_event::NewLog, follow_event::Data, follow_event::Renamed,
                                 follow_event::MovedOut, follow_event::Back, follow_event::Older>;

}  // namespace corvane
