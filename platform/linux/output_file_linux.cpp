/*
 * Creates files that must not exist yet, writes them in full, forces them to disk, and can fsync a
 * folder so its new entries persist. Creation errors are sorted into Exists, Denied and Other, and
 * the other operations return errno text.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.h"
#include "platform/linux/error_text.h"

namespace corvane::platform {

Result<OutputFile, CreateError> OutputFile::create_new(const std::filesystem::path& path) {
    OwnedHandle descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (descriptor.is_open()) return OutputFile(std::move(descriptor));
    // errno is saved before anything else runs that might change it.
    const int error = errno;
    CreateError failure{CreateError::Kind::Other, error_text(error)};
    if (error == EEXIST) failure.kind = CreateError::Kind::Exists;
    // EACCES and EPERM both count as Denied; any other code, such as ENOENT for a missing folder,
    // stays Other.
    if (error == EACCES || error == EPERM) failure.kind = CreateError::Kind::Denied;
    return fail(std::move(failure));
}

Status OutputFile::write(std::string_view bytes) {
    // After close() the handle is no longer open, so writing gives an error instead of touching a
    // descriptor.
    if (!handle_.is_open()) return fail_text("the file is closed");
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_of(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail_text(error_text(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

Status OutputFile::flush_to_disk() {
    if (!handle_.is_open()) return fail_text("the file is closed");
    if (::fsync(descriptor_of(handle_)) != 0) return fail_text(error_text(errno));
    return {};
}

Status OutputFile::close() { return handle_.close(); }

// Opening a folder read-only and fsyncing it persists its entries, such as a file just created or
// renamed into it.
Status flush_folder(const std::filesystem::path& folder) {
    const OwnedHandle descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.is_open()) return fail_text(error_text(errno));
    if (::fsync(descriptor_of(descriptor)) != 0) return fail_text(error_text(errno));
    return {};
}

}  // namespace corvane::platform
