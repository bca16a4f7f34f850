// Opening files the way the platform's file classes need them on Windows, and
// reading what the system knows of an open file.
#pragma once

#include <windows.h>

#include <filesystem>

#include "agent/base/result.h"
#include "platform/file_facts.h"
#include "platform/owned_handle.h"

namespace corvane::platform {

inline constexpr const char* not_regular_text = "not a regular file (a pipe, a device or a socket)";
// What Windows calls the folder a file was expected in; the Linux side's words, so callers can tell.
inline constexpr const char* folder_text = "Is a directory";

// Every share mode: other programs may read, write, rename and delete the file while it is open.
inline constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A FileError for a system error code. Gone is what another program does to
// a log: missing, its deletion pending, or held without sharing.
FileError file_error(DWORD error);

// Opens a regular file for reading, sharing everything, without waiting: a
// folder fails as folder_text, a pipe or a device as not_regular_text.
Result<OwnedHandle, FileError> open_regular_file(const std::filesystem::path& path);

// The facts of an open file or folder.
Result<FileFacts, FileError> handle_facts(HANDLE handle);

// Whether this program runs under Wine rather than Windows.
bool under_wine();

// The times Windows keeps, as wall time.
WallTime wall_time(const FILETIME& time);

// Security attributes that give the current user alone full access, inherited
// by what is made inside a folder made with them. Owns its descriptor.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity();
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
    // Nothing when the user's identity couldn't be read; error() says why.
    SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }
    DWORD error() const { return error_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace corvane::platform
