/*
 * Keeps uploaded log files under data_folder/sessions/ID/NAME, with each name and its finished
 * flag recorded in the Store. append places a piece at a byte offset. It refuses offsets past what
 * the file holds, compares any overlap with the disk, and appends only the new bytes. A file whose
 * last write is older than finish_after is marked finished in the Store and takes nothing more.
 * The last write time is set from the server's clock on each append. files, append, finish and
 * file_path all take one mutex, so checks and writes on a file don't interleave; sessions doesn't
 * take it.
 */
#include "devserver/processor_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "agent/base/text.h"
#include "platform/files.h"
#include "platform/read_file.h"

namespace corvane::devserver {

namespace {

// Overlaps are compared in chunks of at most 1 MiB, so a large piece never needs a buffer its own
// size.
constexpr std::size_t compare_chunk = 1024 * 1024;
// A combat log's first line is its COMBAT_LOG_VERSION line, well under this.
constexpr std::size_t longest_first_line = 4096;

std::int64_t ms_since_1970(std::filesystem::file_time_type time) {
    const auto wall = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
}

std::filesystem::file_time_type file_time(std::int64_t ms) {
    return std::chrono::file_clock::from_sys(
        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
}

// Whether the file holds exactly these bytes from offset on.
Result<bool> holds(const std::filesystem::path& path, std::uint64_t offset, std::string_view bytes) {
    // An unreadable file or one shorter than offset plus bytes is an error, not false; false means
    // the bytes differ.
    auto file = platform::ReadFile::open(path);
    if (!file) return fail_text(fmt::format("reading {}: {}", path_text(path), file.error().text));
    // Empty bytes give a zero-size buffer, the loop doesn't run, and the answer is true.
    std::string buffer(std::min(bytes.size(), compare_chunk), '\0');
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t want = std::min(bytes.size() - done, buffer.size());
        const auto read = file->read_at(offset + done, buffer.data(), want);
        if (read.error) return fail_text(fmt::format("reading {}: {}", path_text(path), read.error->text));
        if (read.count != want) return fail_text(fmt::format("reading {}: it ended early", path_text(path)));
        if (std::string_view(buffer.data(), want) != bytes.substr(done, want)) return false;
        done += want;
    }
    return true;
}

std::optional<std::string> first_line_problem(const std::filesystem::path& path) {
    auto file = platform::ReadFile::open(path);
    if (!file) return std::nullopt;
    std::array<char, longest_first_line> start{};
    const auto read = file->read_at(0, start.data(), start.size());
    const std::string_view head(start.data(), read.count);
    const auto end = head.find('\n');
    if (end == std::string_view::npos) {
        // Fewer than 4096 bytes with no newline means the log may still be growing, so nothing is
        // reported yet; a full 4096 with no newline is reported as a problem.
        if (read.count < start.size()) return std::nullopt;  // the first line isn't complete yet
        return fmt::format("its first line runs over {} bytes: not a combat log", longest_first_line);
    }
    // The first line must contain the marker with its two leading spaces and trailing comma
    // anywhere in it.
    if (head.substr(0, end).find("  COMBAT_LOG_VERSION,") == std::string_view::npos) {
        return "its first line isn't a COMBAT_LOG_VERSION line: not a combat log";
    }
    return std::nullopt;
}

// Whether Windows takes the name for a device (NUL, COM1, ...) in every
// folder: the part before the first dot, spaces at its end dropped, in any case.
bool names_a_device(std::string_view name) {
    // "nul.txt" gives the stem "nul", and "com1 .log" gives "com1 " before the trailing spaces go.
    std::string stem(name.substr(0, name.find('.')));
    // For an all-space stem, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // stem is erased.
    stem.erase(stem.find_last_not_of(' ') + 1);
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$") {
        return true;
    }
    // Only one character may follow COM or LPT, so "COM10" is not a device name.
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(stem).substr(3);
    // A digit, or a superscript one, two or three.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    // Allows 1 to 255 bytes of valid UTF-8 with no leading dot, no trailing dot or space, no "..",
    // and no device name.
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.' || name.back() == ' ' ||
        name.find("..") != std::string_view::npos || !is_valid_utf8(name) || names_a_device(name)) {
        return false;
    }
    // Also rejects control bytes, DEL, path separators and the punctuation listed, so the name can
    // only ever be one file inside its session folder.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    });
}

// Allows 1 to 64 ASCII letters, digits, '-' or '_', which is always usable as a single folder
// name.
bool is_session_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

ProcessorStore::ProcessorStore(Store& store, std::filesystem::path data_folder, std::chrono::seconds finish_after)
    : store_(store), folder_(std::move(data_folder) / "sessions"), finish_after_(finish_after) {}

std::filesystem::path ProcessorStore::path_of(const std::string& session, const std::string& name) const {
    return folder_ / session / utf8_path(name);
}

ProcessorFile ProcessorStore::facts(const std::string& session, const std::string& name, bool finished,
                                    std::int64_t now_ms, bool with_problems) {
    const auto path = path_of(session, name);
    // A name whose first piece never reached the disk has nothing, and no quiet time yet.
    ProcessorFile file{name, 0, finished, now_ms, std::nullopt};
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error) {
        file.bytes = size;
        const auto written = std::filesystem::last_write_time(path, error);
        if (!error) file.last_write_ms = ms_since_1970(written);
        if (with_problems) file.error = first_line_problem(path);
    }
    // With finish_after at 60 s, a last write at 1,000,000 ms and now at 1,060,000 ms, the gap of
    // 60,000 reaches the limit and the file is finished.
    if (!file.finished && now_ms - file.last_write_ms >= std::int64_t(finish_after_.count()) * 1000) {
        // Quiet long enough: the game has closed this log. Keep it closed even
        // if the quiet time is set longer later.
        auto tx = store_.begin();
        // Finishing is stored, so a later facts call gets finished from the Store and doesn't
        // recompute it.
        Store::finish_processor_name(tx, session, name);
        tx.commit();
        file.finished = true;
    }
    return file;
}

std::vector<ProcessorFile> ProcessorStore::files(const std::string& session, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    auto tx = store_.begin();
    const auto names = Store::processor_names(tx, session);
    tx.commit();
    std::vector<ProcessorFile> files;
    for (const auto& stored : names) files.push_back(facts(session, stored.name, stored.finished, now_ms));
    return files;
}

std::vector<std::string> ProcessorStore::sessions() {
    auto tx = store_.begin();
    auto sessions = Store::processor_sessions(tx);
    tx.commit();
    return sessions;
}

Result<PieceOutcome> ProcessorStore::append(const std::string& session, const std::string& name, std::uint64_t offset,
                                            std::string_view bytes, std::int64_t now_ms) {
    // The names are validated before the lock, so they can't escape the data folder through
    // path_of.
    if (!is_session_id(session) || !is_plain_file_name(name)) return fail_text("not a name this processor keeps");
    std::lock_guard lock(mutex_);
    auto tx = store_.begin();
    const auto stored = Store::processor_name(tx, session, name);
    tx.commit();
    const auto path = path_of(session, name);
    std::uint64_t held = 0;
    if (stored) {
        // The quiet time is checked first, so a piece arriving after it finds the file Finished.
        const ProcessorFile file = facts(session, name, stored->finished, now_ms, false);
        if (file.finished) return PieceOutcome{PieceOutcome::Kind::Finished, file.bytes};
        held = file.bytes;
    }
    // A gap isn't allowed: the answer carries held so the sender can resume from there. A new name
    // holds 0, so its first piece must start at offset 0.
    if (offset > held) return PieceOutcome{PieceOutcome::Kind::Elsewhere, held};
    // With held 100 and a piece of 50 bytes at offset 80, the first 20 bytes are compared with the
    // disk, the remaining 30 are appended, and the answer is 130.
    const std::uint64_t overlap = std::min<std::uint64_t>(held - offset, bytes.size());
    if (overlap > 0) {
        auto same = holds(path, offset, bytes.substr(0, overlap));
        if (!same) return fail(same.error());
        if (!*same) return PieceOutcome{PieceOutcome::Kind::Differs, held};
    }
    const std::string_view rest = bytes.substr(overlap);
    // A piece that lies entirely within what is held and matches it, such as a resent piece, is
    // Held with nothing written.
    if (rest.empty()) return PieceOutcome{PieceOutcome::Kind::Held, held};

    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail_text(fmt::format("making {}: {}", path_text(path.parent_path()), error.message()));
    // A new name is recorded before its file is written, so a file on disk always has a name in
    // the Store.
    if (!stored) {
        auto adding = store_.begin();
        Store::add_processor_name(adding, session, name, now_ms);
        adding.commit();
    }
    auto file = platform::AppendFile::open(path);
    if (!file) return fail(file.error());
    // The on-disk size must still equal what facts reported, or appending would put the bytes at
    // the wrong place.
    if (file->size_at_open() != held) {
        return fail_text(fmt::format("{} changed size under the processor", path_text(path)));
    }
    if (auto written = file->write(rest); !written) return fail(written.error());
    // The last write on the server's own clock, which tests move by hand.
    std::filesystem::last_write_time(path, file_time(now_ms), error);
    return PieceOutcome{PieceOutcome::Kind::Held, held + rest.size()};
}

std::optional<ProcessorFile> ProcessorStore::finish(const std::string& session, const std::string& name,
                                                    std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    auto tx = store_.begin();
    const auto stored = Store::processor_name(tx, session, name);
    // An unknown name gives nullopt without committing the transaction.
    if (!stored) return std::nullopt;
    Store::finish_processor_name(tx, session, name);
    tx.commit();
    // facts is passed finished as true, so it doesn't write to the Store again.
    return facts(session, name, true, now_ms);
}

// Only names recorded in the Store get a path, even if a file of that name exists on disk.
std::optional<std::filesystem::path> ProcessorStore::file_path(const std::string& session, const std::string& name) {
    if (!is_session_id(session) || !is_plain_file_name(name)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto tx = store_.begin();
    const auto stored = Store::processor_name(tx, session, name);
    tx.commit();
    if (!stored) return std::nullopt;
    return path_of(session, name);
}

}  // namespace corvane::devserver
