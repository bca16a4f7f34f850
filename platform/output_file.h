// A file written from its start by this program alone: it is created only
// when no file of that name exists, so nothing of another's is overwritten,
// and its bytes can be flushed to disk before anything relies on them. The
// archive writes its gzip copies and its removal markers this way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "agent/base/result.h"
#include "platform/owned_handle.h"

namespace corvane::platform {

// Why a file couldn't be created. Denied is also what Windows answers for a
// name whose deletion is still pending: it may pass within moments.
struct CreateError {
    enum class Kind { Exists, Denied, Other };
    Kind kind = Kind::Other;
    std::string text;
};

// Move-only; closes the file when it goes, unless close() did.
class OutputFile {
public:
    static Result<OutputFile, CreateError> create_new(const std::filesystem::path& path);

    // Writes all bytes or fails (a full disk is "No space left on device").
    Status write(std::string_view bytes);
    // Returns once the file's bytes are on the disk.
    Status flush_to_disk();
    // Closing can report a write the system had held back.
    Status close();

private:
    explicit OutputFile(OwnedHandle handle) : handle_(std::move(handle)) {}
    OwnedHandle handle_;
};

// Makes a folder's entries (a rename into it, a file made in it) durable.
Status flush_folder(const std::filesystem::path& folder);

}  // namespace corvane::platform
