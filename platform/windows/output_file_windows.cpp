/*
 * Creates output files that must not exist yet, writes bytes to them, forces them to disk and
 * closes them, and flushes a folder so its entries are written through. create_new makes the only
 * OutputFile shown here. write and flush_to_disk refuse with "the file is closed" once close has
 * run. A failed create is sorted by kind, so callers can tell a name that is taken or refused
 * apart from other errors.
 */
#include "platform/output_file.h"

#include <utility>

#include "platform/windows/file_handles.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

Result<OutputFile, CreateError> OutputFile::create_new(const std::filesystem::path& path) {
    OwnedHandle handle = owned(CreateFileW(path.c_str(), GENERIC_WRITE, share_everything, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.is_open()) return OutputFile(std::move(handle));
    const DWORD error = GetLastError();
    CreateError failure{CreateError::Kind::Other, system_error_text(error)};
    // Both codes count as Exists; ERROR_ACCESS_DENIED is Denied; every other code stays Other. The
    // text is always the system's.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) failure.kind = CreateError::Kind::Exists;
    if (error == ERROR_ACCESS_DENIED) failure.kind = CreateError::Kind::Denied;
    return fail(std::move(failure));
}

Status OutputFile::write(std::string_view bytes) {
    if (!handle_.is_open()) return fail_text("the file is closed");
    while (!bytes.empty()) {
        // Chunks are at most 1 GiB because WriteFile takes a DWORD length. A short write leaves
        // the rest in bytes for the next pass.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data(), chunk, &written, nullptr)) {
            return fail_text(system_error_text(GetLastError()));
        }
        bytes.remove_prefix(written);
    }
    return {};
}

Status OutputFile::flush_to_disk() {
    if (!handle_.is_open()) return fail_text("the file is closed");
    if (!FlushFileBuffers(handle_of(handle_))) return fail_text(system_error_text(GetLastError()));
    return {};
}

Status OutputFile::close() { return handle_.close(); }

// NTFS journals its folders' entries; flushing the folder's handle also
// writes them through where the volume allows it.
Status flush_folder(const std::filesystem::path& folder) {
    // Backup semantics lets a folder be opened at all, and FlushFileBuffers needs a handle with
    // write access.
    const OwnedHandle handle = owned(CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE, share_everything,
                                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.is_open()) return fail_text(system_error_text(GetLastError()));
    if (!FlushFileBuffers(handle_of(handle))) return fail_text(system_error_text(GetLastError()));
    return {};
}

}  // namespace corvane::platform
