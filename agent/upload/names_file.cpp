/*
 * Keeps uploads.json as a JSON object whose "uploads" list holds entries with session, file, name
 * and an optional stored count, and KeptNames holds that list in memory between writes. Lookups
 * scan from the newest entry back. Only add writes at once. set_stored and forget_stored just
 * raise changed_, and save_if_due later writes when the interval since last_save_ has run out.
 * warned_ keeps a failing write to one note until a write succeeds.
 */
#include "agent/upload/names_file.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/base/json_fields.h"
#include "agent/base/text.h"
#include "platform/json_file.h"

namespace corvane {

using namespace json_fields;

namespace {

// read_names_file catches ShapeError around this call, so an entry that throws here fails the
// whole file rather than being skipped.
Named named_from_json(const Json& value) {
    require_object(value, "an upload");
    Named named{required_string(value, "session"), required_string(value, "file"), required_string(value, "name"),
                std::nullopt};
    // Without a "stored" field the entry keeps nullopt, as a whole-log count of zero would not.
    if (const Json* stored = optional_field(value, "stored")) named.stored = as_unsigned(*stored, "stored");
    return named;
}

Json named_to_json(const Named& named) {
    Json value = Json::object();
    value["session"] = named.session;
    value["file"] = named.file;
    value["name"] = named.name;
    // "stored" is written only when set, so reading the file back gives equal entries.
    if (named.stored) value["stored"] = *named.stored;
    return value;
}

}  // namespace

std::filesystem::path names_file_path(const std::filesystem::path& config_folder) {
    return config_folder / "uploads.json";
}

Result<NamesFile> read_names_file(const std::filesystem::path& path) {
    auto parsed = platform::read_json_file(path);
    if (!parsed) return fail_text(fmt::format("{}: {}", path_text(path), parsed.error().text));
    // A read that finds no file gives an empty list rather than a failure.
    if (!parsed.value()) return NamesFile{};
    try {
        require_object(**parsed, "the names file");
        NamesFile names;
        // Entries keep file order, oldest first, which latest and holder depend on when they scan
        // from the back.
        for (const Json& entry : required_list(**parsed, "uploads")) names.uploads.push_back(named_from_json(entry));
        return names;
    } catch (const ShapeError& shape) {
        return fail_text(fmt::format("{}: {}", path_text(path), shape.text));
    }
}

Status write_names_file(const std::filesystem::path& path, const NamesFile& names) {
    Json uploads = Json::array();
    for (const Named& named : names.uploads) uploads.push_back(named_to_json(named));
    Json value = Json::object();
    value["uploads"] = std::move(uploads);
    return platform::write_json_file(path, value);
}

KeptNames::KeptNames(const ConfigFolder& folder, const Clock& clock) : clock_(clock) {
    // Without a config folder path_ stays empty and every save fails with the no-config-folder
    // text.
    if (!folder.location) return;
    path_ = names_file_path(*folder.location);
    // An unreadable file counts as empty and is replaced at the next write.
    if (auto read = read_names_file(*path_)) names_ = std::move(read.value());
}

const Named* KeptNames::latest(const std::string& session, const std::string& file) const {
    // The reverse scan makes the newest of several matching entries win.
    for (auto entry = names_.uploads.rbegin(); entry != names_.uploads.rend(); ++entry) {
        if (entry->session == session && entry->file == file) return &*entry;
    }
    return nullptr;
}

const Named* KeptNames::holder(const std::string& session, const std::string& name) const {
    for (auto entry = names_.uploads.rbegin(); entry != names_.uploads.rend(); ++entry) {
        if (entry->session == session && entry->name == name) return &*entry;
    }
    return nullptr;
}

bool KeptNames::has(const std::string& session, const std::string& file, const std::string& name) const {
    return std::any_of(names_.uploads.begin(), names_.uploads.end(), [&](const Named& entry) {
        return entry.session == session && entry.file == file && entry.name == name;
    });
}

void KeptNames::add(Named entry, UploadNotes& notes) {
    auto& uploads = names_.uploads;
    uploads.push_back(std::move(entry));
    // The list is trimmed from the front, for example 257 entries with a limit of 256 drop only
    // the first, oldest one.
    if (uploads.size() > names_file_limit) {
        uploads.erase(uploads.begin(),
                      uploads.begin() + static_cast<std::ptrdiff_t>(uploads.size() - names_file_limit));
    }
    changed_ = true;
    // Saving here also resets last_save_, so later changes wait a full interval.
    save(notes);
}

void KeptNames::set_stored(const std::string& session, const std::string& file, const std::string& name,
                           std::uint64_t stored) {
    for (Named& entry : names_.uploads) {
        // Every matching entry is updated, but one already holding this count is skipped so
        // changed_ doesn't rise for nothing.
        if (entry.session != session || entry.file != file || entry.name != name || entry.stored == stored) continue;
        entry.stored = stored;
        changed_ = true;
    }
}

// Clears the count for this log in every session, not just one.
void KeptNames::forget_stored(const std::string& file) {
    for (Named& entry : names_.uploads) {
        if (entry.file != file || !entry.stored) continue;
        entry.stored.reset();
        changed_ = true;
    }
}

void KeptNames::save_if_due(UploadNotes& notes) {
    if (!changed_) return;
    // With no write yet in this run last_save_ is empty, so the first change is written at once.
    if (last_save_ && clock_.now() - *last_save_ < save_interval) return;
    save(notes);
}

std::optional<Instant> KeptNames::save_due() const {
    if (!changed_) return std::nullopt;
    // Never written yet means due now; otherwise an interval after the last attempt, successful or
    // not.
    return last_save_ ? *last_save_ + save_interval : clock_.now();
}

// A failing write is tried again 30 s later, not at every step.
void KeptNames::save(UploadNotes& notes) {
    // Taking the time before the write makes a failed write also wait the interval.
    last_save_ = clock_.now();
    const auto saved = path_ ? write_names_file(*path_, names_) : Status(fail_text(no_config_folder_text()));
    if (saved) {
        changed_ = false;
        warned_ = false;
        return;
    }
    // warned_ is cleared only by a successful write above, so a failure run gives a single note.
    if (warned_) return;
    warned_ = true;
    const std::string where = path_ ? path_text(*path_) : std::string("uploads.json");
    notes.push_back({UploadNote::Kind::Plain,
                     fmt::format("couldn't keep {} ({}): a log renamed later may go up again after a restart", where,
                                 saved.error().text)});
}

}  // namespace corvane
