/*
 * Drives the upload of each account's addon file from the service thread. due(now) says when
 * step(now) should next run; step first collects a finished send, then rescans the listed files,
 * rereads character-data.json and starts at most one new send. Per-account Tracked entries carry
 * the modification time, settle start, retry time and problem between passes, and each rescan
 * rebuilds them from the listed files. The send runs send_character_file on its own thread and
 * hands back a SendOutcome through a locked slot. The next step applies it to the file's entry,
 * the shared backoff and the last upload time.
 */
#include "agent/character/character_data_state.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/base/json_fields.h"
#include "agent/base/text.h"
#include "platform/files.h"
#include "platform/safe_write.h"

namespace corvane {

namespace {

using namespace json_fields;

// Either field may be absent, and then it stays empty. Any wrong shape throws ShapeError, which
// read_character_data_state turns into a Parse error. Each sent record needs all six fields.
CharacterDataState state_from_json(const Json& value) {
    require_object(value, "the file");
    CharacterDataState state;
    if (const Json* ids = optional_field(value, "ids")) {
        require_object(*ids, "ids");
        for (const auto& [account, id] : ids->items()) state.ids[account] = as_string(id, "an id");
    }
    if (const Json* sent = optional_field(value, "sent")) {
        if (!sent->is_array()) throw ShapeError{fmt::format("sent should be an array, not {}", kind_of(*sent))};
        for (const auto& item : *sent) {
            require_object(item, "a sent record");
            state.sent.push_back(SentRecord{required_string(item, "server"), required_string(item, "user"),
                                            required_string(item, "file_id"), required_string(item, "sha256"),
                                            as_unsigned(required_field(item, "size"), "size"),
                                            as_unsigned(required_field(item, "at"), "at")});
        }
    }
    return state;
}

Json state_to_json(const CharacterDataState& state) {
    Json ids = Json::object();
    for (const auto& [account, id] : state.ids) ids[account] = id;
    Json sent = Json::array();
    for (const auto& record : state.sent) {
        Json item = Json::object();
        item["server"] = record.server;
        item["user"] = record.user;
        item["file_id"] = record.file_id;
        item["sha256"] = record.sha256;
        item["size"] = record.size;
        item["at"] = record.at;
        sent.push_back(std::move(item));
    }
    Json value = Json::object();
    value["ids"] = std::move(ids);
    value["sent"] = std::move(sent);
    return value;
}

}  // namespace

const SentRecord* CharacterDataState::newest(const std::string& server, const std::string& user,
                                             const std::string& file_id) const {
    const SentRecord* found = nullptr;
    for (const auto& record : sent) {
        // With >= a later record in the list wins a tie on at, so of two records with the same
        // time the one nearer the end is returned; nullptr when none matches.
        if (record.server == server && record.user == user && record.file_id == file_id &&
            (!found || record.at >= found->at)) {
            found = &record;
        }
    }
    return found;
}

void CharacterDataState::add_sent(SentRecord record) {
    // Dropping the earlier record for the same server, user and file id keeps one record per key,
    // so the list only grows when a new key arrives.
    std::erase_if(sent, [&](const SentRecord& r) {
        return r.server == record.server && r.user == record.user && r.file_id == record.file_id;
    });
    sent.push_back(std::move(record));
    // Oldest first by acceptance time; a stable sort keeps the file's order for equal times.
    std::stable_sort(sent.begin(), sent.end(), [](const SentRecord& a, const SentRecord& b) { return a.at < b.at; });
    // Trims from the front, which after the sort holds the oldest: with 1001 records the first one
    // goes, leaving 1000.
    if (sent.size() > most_sent_records) sent.erase(sent.begin(), sent.end() - most_sent_records);
}

std::string CharacterDataStateError::text() const {
    if (kind == Kind::Parse) {
        return fmt::format("{} can't be read ({}): remove it, and the files are sent again", path, detail);
    }
    return fmt::format("{}: {}", path, detail);
}

std::filesystem::path character_data_state_path(const std::filesystem::path& config_folder) {
    return config_folder / "character-data.json";
}

Result<CharacterDataState, CharacterDataStateError> read_character_data_state(const std::filesystem::path& path) {
    using Kind = CharacterDataStateError::Kind;
    auto text = platform::read_whole_file(path);
    if (!text) return fail(CharacterDataStateError{Kind::Read, path_text(path), text.error().text});
    // A read that succeeds with no text means the file is missing, which gives empty ids and no
    // records rather than an error.
    if (!*text) return CharacterDataState{};
    auto parsed = parse_json(**text);
    if (!parsed) {
        return fail(CharacterDataStateError{Kind::Parse, path_text(path), parsed.error().text});
    }
    // Bad JSON and a wrong shape both count as Parse, whose text tells the player to remove the
    // file.
    try {
        return state_from_json(*parsed);
    } catch (const ShapeError& error) {
        return fail(CharacterDataStateError{Kind::Parse, path_text(path), error.text});
    }
}

Result<void, CharacterDataStateError> save_character_data_state(const std::filesystem::path& path,
                                                                const CharacterDataState& state) {
    if (auto written = platform::safe_write(path, json_file_text(state_to_json(state))); !written) {
        return fail(
            CharacterDataStateError{CharacterDataStateError::Kind::Write, path_text(path), written.error().text});
    }
    return {};
}

}  // namespace corvane
