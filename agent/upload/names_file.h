// uploads.json in the ConfigFolder: under which name each log went up in
// each session, and how much of a whole log the processor stored, so that a
// log renamed meanwhile carries on under its old name after a restart, and
// the older-logs upload and the archive can tell a log that went up whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/config/config_folders.h"
#include "agent/upload/upload_note.h"

namespace corvane {

struct Named {
    std::string session;  // the session's id
    std::string file;     // the log's key, 16 lower-case hexadecimal digits
    std::string name;     // the name it went up under in that session
    // What the processor held after the last piece of a whole-log upload.
    std::optional<std::uint64_t> stored;
    bool operator==(const Named&) const = default;
};

struct NamesFile {
    std::vector<Named> uploads;  // oldest first
    bool operator==(const NamesFile&) const = default;
};

inline constexpr std::size_t names_file_limit = 256;

std::filesystem::path names_file_path(const std::filesystem::path& config_folder);

// A missing file has no entries; the error says why a file couldn't be read
// or isn't a names file (callers then count it as empty).
Result<NamesFile> read_names_file(const std::filesystem::path& path);
// Whole, through a temporary file, creating the folder when missing.
Status write_names_file(const std::filesystem::path& path, const NamesFile& names);

// The live upload's copy of uploads.json: read once at start, changed in
// memory, written at once for a new entry and otherwise at most every 30 s.
// A failed write is noted once until a write succeeds; the entries stay in
// memory, kept by the service across live uploads until a write succeeds.
// Used on the service thread only.
class KeptNames {
public:
    static constexpr Duration save_interval = std::chrono::seconds(30);

    KeptNames(const ConfigFolder& folder, const Clock& clock);

    // The newest entry for the log in the session.
    const Named* latest(const std::string& session, const std::string& file) const;
    bool has(const std::string& session, const std::string& file, const std::string& name) const;
    // The log the name went up for in the session, by its newest entry.
    const Named* holder(const std::string& session, const std::string& name) const;
    // Adds an entry (the oldest go beyond 256) and writes the file at once.
    void add(Named entry, UploadNotes& notes);
    void set_stored(const std::string& session, const std::string& file, const std::string& name, std::uint64_t stored);
    // The log started over or the processor's copy is unusable: no session holds it whole.
    void forget_stored(const std::string& file);

    // Writes when changed and never written in this run, or 30 s after the last write.
    void save_if_due(UploadNotes& notes);
    // When save_if_due writes next; none while nothing is unsaved.
    std::optional<Instant> save_due() const;
    void save(UploadNotes& notes);
    bool unsaved() const { return changed_; }
    const std::vector<Named>& entries() const { return names_.uploads; }

private:
    std::optional<std::filesystem::path> path_;
    const Clock& clock_;
    NamesFile names_;
    bool changed_ = false;
    std::optional<Instant> last_save_;
    bool warned_ = false;
};

}  // namespace corvane
