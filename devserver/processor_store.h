// The log processor's files: every name of every upload session, stored raw
// (exactly the bytes uploaded) at sessions/{session}/{name} in the data
// folder. A file only grows: a piece is appended where the file ends, a piece
// that repeats bytes already held is accepted when they are the same, and a
// file that has seen no piece for the quiet time (or that the control API
// closed) is finished and takes nothing more.
//
// The bytes held are the file's size on disk; its last write is the file's
// modification time, set from the server's clock; which names exist, in the
// order they were made, and which are finished sit in the Store. One lock
// makes each operation whole for the server's worker threads. Disk failures
// come back as errors; the Store's failures throw StoreFailure.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/base/result.h"
#include "devserver/store.h"

namespace corvane::devserver {

struct ProcessorFile {
    std::string name;
    std::uint64_t bytes = 0;
    bool finished = false;
    std::int64_t last_write_ms = 0;
    // Why the processor can't read it as a combat log, when it can tell.
    std::optional<std::string> error;
};

// What became of a piece.
struct PieceOutcome {
    enum class Kind {
        Held,       // the file now holds `bytes`
        Elsewhere,  // the piece's offset isn't where the file stands (at `bytes`)
        Differs,    // the file holds other bytes at the piece's offsets
        Finished,   // the file is closed
    };
    Kind kind = Kind::Held;
    std::uint64_t bytes = 0;
};

// A name a file may have in a session: one plain file name, nothing that a
// file system reads as a folder, a parent, a device or a stream.
bool is_plain_file_name(std::string_view name);
// Session ids are the API's own tokens: letters, digits, "-" and "_".
bool is_session_id(std::string_view id);

class ProcessorStore {
public:
    ProcessorStore(Store& store, std::filesystem::path data_folder, std::chrono::seconds finish_after);

    // The session's files in the order they were made; none for a session
    // with nothing uploaded.
    std::vector<ProcessorFile> files(const std::string& session, std::int64_t now_ms);
    // The sessions that have files, oldest first.
    std::vector<std::string> sessions();
    Result<PieceOutcome> append(const std::string& session, const std::string& name, std::uint64_t offset,
                                std::string_view bytes, std::int64_t now_ms);
    // Closes a file; nothing when there is no such file.
    std::optional<ProcessorFile> finish(const std::string& session, const std::string& name, std::int64_t now_ms);
    // Where a file's bytes are, when it exists.
    std::optional<std::filesystem::path> file_path(const std::string& session, const std::string& name);

private:
    std::filesystem::path path_of(const std::string& session, const std::string& name) const;
    // With problems: whether it reads as a combat log, which a piece needn't wait for.
    ProcessorFile facts(const std::string& session, const std::string& name, bool finished, std::int64_t now_ms,
                        bool with_problems = true);

    Store& store_;
    std::filesystem::path folder_;
    std::chrono::seconds finish_after_;
    std::mutex mutex_;
};

}  // namespace corvane::devserver
