/*
 * Whole-file reads and writes, folder creation, renames and appends on POSIX descriptors. Each
 * failure comes back as the error_text of errno, and descriptors sit in OwnedHandle so every
 * return path closes them. write_all handles partial writes for both write_new_file and
 * AppendFile::write.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/linux/descriptor.h"
#include "platform/linux/error_text.h"
#include "platform/linux/open_regular.h"

namespace corvane::platform {

namespace {

// Loops because write may take only part of the buffer, and EINTR retries the same remainder.
// Example: for 10 bytes where the first write takes 4, the next call writes the last 6. An empty
// view succeeds without a system call.
Status write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail_text(error_text(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

}  // namespace

// O_EXCL makes an existing path fail instead of being overwritten. fsync runs before close so
// success means the bytes reached the disk, and an error from close is returned as well.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
    OwnedHandle descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!descriptor.is_open()) return fail_text(error_text(errno));
    if (auto written = write_all(descriptor_of(descriptor), bytes); !written) return written;
    if (::fsync(descriptor_of(descriptor)) != 0) return fail_text(error_text(errno));
    return descriptor.close();
}

// A missing file gives an empty optional rather than an error, and open_regular_file refuses pipes
// and devices before any read. The file is read in 64 KiB pieces until read returns 0.
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path) {
    auto opened = open_regular_file(path);
    if (!opened) {
        if (opened.error().gone()) return std::optional<std::string>{};
        return fail_text(std::move(opened.error().text));
    }
    const OwnedHandle descriptor = std::move(*opened);
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(descriptor_of(descriptor), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail_text(error_text(errno));
        }
        if (count == 0) break;
        content.append(buffer, static_cast<size_t>(count));
    }
    return std::optional<std::string>(std::move(content));
}

Status create_owner_only_folders(const std::filesystem::path& path) {
    // Walks up from path, collecting each level that doesn't exist and stopping at the first one
    // that does or at the root, where parent_path equals itself. Example: for /a/b/c with only /a
    // present, missing holds /a/b/c, then /a/b.
    std::vector<std::filesystem::path> missing;  // innermost first
    for (auto at = path; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (std::filesystem::exists(at, error)) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    // Folders are made outermost first with mode 0700. EEXIST is accepted, so a folder made
    // meanwhile by another process doesn't fail the call.
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return fail_text(error_text(errno));
    }
    std::error_code error;
    // This catches a path that already existed as something other than a folder. It reports
    // ENOTDIR when the query itself raised no error.
    if (!std::filesystem::is_directory(path, error)) return fail_text(error_text(error ? error.value() : ENOTDIR));
    return {};
}

Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& base, std::string_view prefix) {
    // mkdtemp replaces the six X characters in place and creates the folder, so the returned path
    // is the name it actually made.
    std::string pattern = (base / (std::string(prefix) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return fail_text(error_text(errno));
    return std::filesystem::path(pattern);
}

Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // On POSIX, rename replaces an existing target in one step.
    if (std::rename(from.c_str(), to.c_str()) != 0) return fail_text(error_text(errno));
    return {};
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
    OwnedHandle descriptor(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!descriptor.is_open()) return fail_text(error_text(errno));
    struct stat info {};
    // The current size is read once after opening, so the AppendFile knows how many bytes are
    // already there. O_APPEND puts every later write at the end.
    if (::fstat(descriptor_of(descriptor), &info) != 0) return fail_text(error_text(errno));
    return AppendFile(std::move(descriptor), static_cast<std::uint64_t>(info.st_size));
}

Status AppendFile::write(std::string_view bytes) { return write_all(descriptor_of(handle_), bytes); }

}  // namespace corvane::platform
