#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.h"
#include "platform/linux/error_text.h"

namespace corvane::platform {

Result<OutputFile, CreateError> OutputFile::create_new(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor >= 0) return OutputFile(descriptor);
    const int error = errno;
    CreateError failure{CreateError::Kind::Other, error_text(error)};
    if (error == EEXIST) failure.kind = CreateError::Kind::Exists;
    if (error == EACCES || error == EPERM) failure.kind = CreateError::Kind::Denied;
    return fail(std::move(failure));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != no_handle) ::close(descriptor_of(handle_));
        handle_ = std::exchange(other.handle_, no_handle);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (handle_ != no_handle) ::close(descriptor_of(handle_));
}

Status OutputFile::write(std::string_view bytes) {
    if (handle_ == no_handle) return fail_text("the file is closed");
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
    if (handle_ == no_handle) return fail_text("the file is closed");
    if (::fsync(descriptor_of(handle_)) != 0) return fail_text(error_text(errno));
    return {};
}

Status OutputFile::close() {
    if (handle_ == no_handle) return {};
    const int result = ::close(descriptor_of(std::exchange(handle_, no_handle)));
    if (result != 0 && errno != EINTR) return fail_text(error_text(errno));
    return {};
}

Status flush_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return fail_text(error_text(errno));
    Status outcome;
    if (::fsync(descriptor) != 0) outcome = fail_text(error_text(errno));
    ::close(descriptor);
    return outcome;
}

}  // namespace corvane::platform
