/*
 * Reads and writes the two JSON records an older-logs run keeps in the config folder: the run's
 * progress and the list of logs already sent whole. Each record has a matching from_json/to_json
 * pair, so a write followed by a read gives back equal structs. Optional fields are left out when
 * empty and read back as nullopt. Shape errors thrown by the json_fields helpers are caught in the
 * public readers and turned into failed Results. carry_on_offer ties it together: it reads the
 * progress, checks it with may_carry_on and counts what is left through paths_to_go.
 */
#include "agent/older_logs/backfill_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "agent/base/json_fields.h"
#include "agent/base/text.h"
#include "platform/json_file.h"

namespace corvane {

using namespace json_fields;

namespace {

// Required fields throw ShapeError when absent or of the wrong type, and the public reader's catch
// turns that into a failure. size starts as nullopt and is set only when the field is present.
BackfillFileState file_state_from_json(const Json& value) {
    require_object(value, "a file");
    BackfillFileState file{required_string(value, "path"), required_string(value, "name"),
                           as_unsigned(required_field(value, "acknowledged"), "acknowledged"),
                           as_bool(required_field(value, "done"), "done"), std::nullopt};
    if (const Json* size = optional_field(value, "size")) file.size = as_unsigned(*size, "size");
    return file;
}

// Mirrors file_state_from_json: an unknown size is left out rather than written as zero, so it
// reads back as unknown.
Json file_state_to_json(const BackfillFileState& file) {
    Json value = Json::object();
    value["path"] = file.path;
    value["name"] = file.name;
    value["acknowledged"] = file.acknowledged;
    value["done"] = file.done;
    if (file.size) value["size"] = *file.size;
    return value;
}

// key and user may be absent; a log without a key can later be matched to another only by path.
BackfilledLog backfilled_from_json(const Json& value) {
    require_object(value, "a log");
    return BackfilledLog{required_string(value, "path"), as_unsigned(required_field(value, "bytes"), "bytes"),
                         optional_string(value, "key"), optional_string(value, "user")};
}

Json backfilled_to_json(const BackfilledLog& log) {
    Json value = Json::object();
    value["path"] = log.path;
    value["bytes"] = log.bytes;
    if (log.key) value["key"] = *log.key;
    if (log.user) value["user"] = *log.user;
    return value;
}

}  // namespace

// Linear search by exact path text, first match wins. The pointer points into files and is
// invalidated if files grows or is reassigned.
BackfillFileState* BackfillState::file(const std::string& path) {
    const auto found = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.path == path; });
    return found == files.end() ? nullptr : &*found;
}

// A shared path is enough on its own. Otherwise both keys must be present and equal and the byte
// counts must match: key "k" at 100 bytes and key "k" at 101 bytes are different logs, and two
// entries without keys match only by path.
bool BackfilledLog::same_file(const BackfilledLog& other) const {
    if (path == other.path) return true;
    return key && other.key && bytes == other.bytes && *key == *other.key;
}

std::filesystem::path backfill_state_path(const std::filesystem::path& config_folder) {
    return config_folder / "backfill.json";
}
std::filesystem::path backfilled_path(const std::filesystem::path& config_folder) {
    return config_folder / "backfilled.json";
}
// Only the file name is decided here; nothing in this file takes or checks the lock.
std::filesystem::path backfill_lock_path(const std::filesystem::path& config_folder) {
    return config_folder / "backfill.lock";
}

// Three outcomes: a read error passes through, a missing file gives an empty optional, and a
// present file either parses fully or fails with the shape error's text.
Result<std::optional<BackfillState>> read_backfill_state(const std::filesystem::path& path) {
    auto parsed = platform::read_json_file(path);
    if (!parsed) return fail(parsed.error());
    if (!parsed.value()) return std::optional<BackfillState>{};
    const Json& value = **parsed;
    try {
        require_object(value, "the upload's progress");
        BackfillState state;
        state.server = required_string(value, "server");
        state.session = required_string(value, "session");
        state.processor = required_string(value, "processor");
        state.visibility = required_string(value, "visibility");
        state.dashboard_url = optional_string(value, "dashboard_url");
        state.finished = as_bool(required_field(value, "finished"), "finished");
        for (const Json& file : required_list(value, "files")) state.files.push_back(file_state_from_json(file));
        // planned is optional. A record without it reads as an empty list, which paths_to_go takes
        // to mean the files list decides what is left.
        if (const Json* planned = optional_field(value, "planned")) {
            if (!planned->is_array()) throw ShapeError{"planned should be a list"};
            for (const Json& entry : *planned) state.planned.push_back(as_string(entry, "planned"));
        }
        state.user = optional_string(value, "user");
        return std::optional<BackfillState>(std::move(state));
    } catch (const ShapeError& shape) {
        return fail_text(shape.text);
    }
}

Status write_backfill_state(const std::filesystem::path& path, const BackfillState& state) {
    Json value = Json::object();
    value["server"] = state.server;
    value["session"] = state.session;
    value["processor"] = state.processor;
    value["visibility"] = state.visibility;
    if (state.dashboard_url) value["dashboard_url"] = *state.dashboard_url;
    value["finished"] = state.finished;
    Json files = Json::array();
    for (const auto& file : state.files) files.push_back(file_state_to_json(file));
    value["files"] = std::move(files);
    // An empty list is left out, and a missing field reads back as an empty list, so both
    // round-trip the same.
    if (!state.planned.empty()) value["planned"] = state.planned;
    if (state.user) value["user"] = *state.user;
    return platform::write_json_file(path, value);
}

Result<std::vector<BackfilledLog>> read_backfilled(const std::filesystem::path& path) {
    auto parsed = platform::read_json_file(path);
    if (!parsed) return fail(parsed.error());
    std::vector<BackfilledLog> logs;
    // A missing file is no error: it reads as an empty list.
    if (!parsed.value()) return logs;
    try {
        require_object(**parsed, "the list of uploaded logs");
        for (const Json& entry : required_list(**parsed, "files")) logs.push_back(backfilled_from_json(entry));
        return logs;
    } catch (const ShapeError& shape) {
        return fail_text(shape.text);
    }
}

Status write_backfilled(const std::filesystem::path& path, const std::vector<BackfilledLog>& logs) {
    Json files = Json::array();
    for (const auto& log : logs) files.push_back(backfilled_to_json(log));
    Json value = Json::object();
    value["files"] = std::move(files);
    return platform::write_json_file(path, value);
}

// Earlier entries for the same log are removed before appending, so the newest copy always sits at
// the end. user must compare equal, with two absent users counting as equal, so another user's
// entry for the same file is kept.
void add_backfilled(std::vector<BackfilledLog>& logs, BackfilledLog log) {
    std::erase_if(logs, [&](const BackfilledLog& kept) { return kept.user == log.user && kept.same_file(log); });
    logs.push_back(std::move(log));
    // Trims from the front, keeping the newest backfilled_limit entries: at 5001 entries the
    // oldest one is dropped.
    if (logs.size() > backfilled_limit) logs.erase(logs.begin(), logs.end() - backfilled_limit);
}

// A record without a user never qualifies, and neither does a finished one or one written for
// another server.
bool may_carry_on(const BackfillState& state, const std::string& server, const std::string& user) {
    return !state.finished && state.server == server && state.user && *state.user == user;
}

// With planned present, it decides both which paths are left and their order, and a file marked
// done is skipped. Example: planned [a, b, c] with files [a done, b not done] gives [b, c]; c is
// included although it has no file entry yet. Without planned, the not-done files are taken in
// their stored order.
std::vector<std::string> paths_to_go(const BackfillState& state) {
    std::set<std::string> done;
    for (const auto& file : state.files) {
        if (file.done) done.insert(file.path);
    }
    std::vector<std::string> to_go;
    if (state.planned.empty()) {
        for (const auto& file : state.files) {
            if (!file.done) to_go.push_back(file.path);
        }
        return to_go;
    }
    for (const auto& path : state.planned) {
        if (!done.contains(path)) to_go.push_back(path);
    }
    return to_go;
}

std::optional<CarryOnOffer> carry_on_offer(const std::filesystem::path& config_folder, const std::string& server,
                                           const std::string& user) {
    auto read = read_backfill_state(backfill_state_path(config_folder));
    // A read failure, a missing file or a record that may not be carried on all give no offer,
    // never an error.
    if (!read || !read.value() || !may_carry_on(**read, server, user)) return std::nullopt;
    const BackfillState& state = **read;
    const auto to_go = paths_to_go(state);
    // A run with nothing left gives no offer even when it isn't marked finished.
    if (to_go.empty()) return std::nullopt;
    // done counts the files marked done and to_go counts the remaining paths. The two come from
    // different lists, so their sum need not equal the number of planned paths.
    const auto done = std::count_if(state.files.begin(), state.files.end(), [](const auto& f) { return f.done; });
    return CarryOnOffer{state.visibility, std::size_t(done), to_go.size()};
}

}  // namespace corvane
