// Files are opened sharing read, write and delete, so that nothing here stops
// another program (or the game) from renaming or deleting them; renames
// replace with MoveFileExW, which is as close to atomic as NTFS offers.
#include "platform/files.h"

#include <fmt/format.h>

#include <random>
#include <utility>
#include <vector>

#include "agent/base/text.h"
#include "platform/windows/file_handles.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

namespace {

// Writes in chunks of at most 1 GiB (1u << 30), since WriteFile takes a DWORD length, and removes
// from bytes only what was written, so a short write loops on from there. For example, 2.5 GiB
// goes out as at least three writes: 1 GiB, 1 GiB and 0.5 GiB. write_new_file and
// AppendFile::write both use it.
Status write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return fail_text(system_error_text(GetLastError()));
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace

Status write_new_file(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
    // Built for every access, not only OwnerOnly. It must outlive CreateFileW, because the
    // attributes passed to it point into this object.
    OwnerOnlySecurity owner_only;
    SECURITY_ATTRIBUTES* security = nullptr;
    if (access == FileAccess::OwnerOnly) {
        security = owner_only.get();
        if (security == nullptr) return fail_text(system_error_text(owner_only.error()));
    }
    // CREATE_NEW fails when the path already exists, so an existing file is never overwritten.
    OwnedHandle handle = owned(CreateFileW(path.c_str(), GENERIC_WRITE, share_everything, security, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.is_open()) return fail_text(system_error_text(GetLastError()));
    if (auto written = write_all(handle_of(handle), bytes); !written) return written;
    // Flushed before closing, so the bytes are on disk by the time this returns; a failure from
    // close is reported too.
    if (!FlushFileBuffers(handle_of(handle))) return fail_text(system_error_text(GetLastError()));
    return handle.close();
}

Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path) {
    auto opened = open_regular_file(path);
    if (!opened) {
        // Only a file that isn't there is "nothing"; one held or being deleted is an error.
        if (opened.error().gone() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // This error comes from GetFileAttributesW, not from the open. Only a missing file or
            // a missing folder on the path gives the empty optional; every other case falls
            // through to the open's error text.
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<std::string>{};
        }
        return fail_text(std::move(opened.error().text));
    }
    const OwnedHandle handle = std::move(*opened);
    std::string content;
    char buffer[64 * 1024];
    // Reads in 64 KiB blocks until ReadFile reports 0 bytes, which is end of file. The result
    // holds everything read up to that point.
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(handle_of(handle), buffer, sizeof buffer, &count, nullptr)) {
            return fail_text(system_error_text(GetLastError()));
        }
        if (count == 0) break;
        content.append(buffer, count);
    }
    return std::optional<std::string>(std::move(content));
}

// Walks up from path to the first ancestor that exists, collecting the missing folders, then
// creates them outermost first so each parent is there. For example, with C:\a existing and path
// C:\a\b\c, missing is [C:\a\b\c, C:\a\b] and C:\a\b is made first. Folders that already exist
// keep their own security, and an exists() error counts as missing.
Status create_owner_only_folders(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> missing;  // innermost first
    for (auto at = path; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (std::filesystem::exists(at, error)) break;
        missing.push_back(at);
        // A root is its own parent, so this stops the walk there.
        if (at == at.parent_path()) break;
    }
    OwnerOnlySecurity owner_only;
    // The user's identity is only needed when something is to be made.
    if (!missing.empty() && owner_only.get() == nullptr) return fail_text(system_error_text(owner_only.error()));
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        // A folder another process makes between the check and this call is accepted.
        if (!CreateDirectoryW(folder->c_str(), owner_only.get()) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return fail_text(system_error_text(GetLastError()));
        }
    }
    // The path may already exist as a file, so it is checked to be a folder at the end.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail_text(system_error_text(GetLastError()));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail_text(system_error_text(ERROR_DIRECTORY));
    return {};
}

// No mkdtemp: a random name, taken only when no folder has it yet.
Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& base, std::string_view prefix) {
    // Names are prefix, a dot and 8 hex digits from random_device, for example "run.1a2b3c4d". Up
    // to 100 tries are made: a taken name means another try, and any other error stops at once.
    // The folder gets default security.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto folder = base / utf8_path(fmt::format("{}.{:08x}", prefix, random()));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return fail_text(system_error_text(GetLastError()));
    }
    // Every one of the 100 names was taken.
    return fail_text(system_error_text(ERROR_ALREADY_EXISTS));
}

Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The target is replaced if present; with write-through, the call returns only once the move
    // has been flushed to disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail_text(system_error_text(GetLastError()));
    }
    return {};
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
    // FILE_APPEND_DATA alone makes every write land at the end, whoever else appends.
    OwnedHandle handle = owned(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, share_everything, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // OPEN_ALWAYS creates the file when it is missing and opens it as it is otherwise.
    if (!handle.is_open()) return fail_text(system_error_text(GetLastError()));
    LARGE_INTEGER size{};
    // The size at opening is handed to the AppendFile along with the handle.
    if (!GetFileSizeEx(handle_of(handle), &size)) return fail_text(system_error_text(GetLastError()));
    return AppendFile(std::move(handle), static_cast<std::uint64_t>(size.QuadPart));
}

// Goes through write_all in chunks of up to 1 GiB; with append-only access, each chunk lands at
// the file's current end.
Status AppendFile::write(std::string_view bytes) { return write_all(handle_of(handle_), bytes); }

}  // namespace corvane::platform
