// character-data.json in the ConfigFolder: the id given to each account file
// and what went up, per server and user. Read afresh before each use and
// written by the safe write, so a command-line agent's change made meanwhile
// is kept. A missing file reads as no ids and nothing sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/base/result.h"

namespace corvane {

struct SentRecord {
    std::string server;  // the base address it went to
    std::string user;    // the user's id at the time
    std::string file_id;
    std::string sha256;  // of the bytes as sent, before compression
    std::uint64_t size = 0;
    std::uint64_t at = 0;  // seconds since 1970-01-01 UTC when the server accepted it
    bool operator==(const SentRecord&) const = default;
};

struct CharacterDataState {
    std::map<std::string, std::string> ids;  // account name to file id
    std::vector<SentRecord> sent;            // oldest first
    bool operator==(const CharacterDataState&) const = default;

    // The newest record for this server, user and file id.
    const SentRecord* newest(const std::string& server, const std::string& user, const std::string& file_id) const;
    // Keeps only the newest record per (server, user, file id), and at most
    // the newest 1000 records.
    void add_sent(SentRecord record);
};

inline constexpr std::size_t most_sent_records = 1000;

struct CharacterDataStateError {
    enum class Kind { Read, Parse, Write };
    Kind kind;
    std::string path;
    std::string detail;  // never quotes the file's content
    // "{path} can't be read ({detail}): remove it, and the files are sent again", or "{path}: {detail}".
    std::string text() const;
    bool operator==(const CharacterDataStateError&) const = default;
};

std::filesystem::path character_data_state_path(const std::filesystem::path& config_folder);

Result<CharacterDataState, CharacterDataStateError> read_character_data_state(const std::filesystem::path& path);
Result<void, CharacterDataStateError> save_character_data_state(const std::filesystem::path& path,
                                                                const CharacterDataState& state);

}  // namespace corvane
