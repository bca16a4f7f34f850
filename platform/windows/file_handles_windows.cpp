#include "platform/windows/file_handles.h"

#include <sddl.h>

#include <memory>
#include <string>

#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

FileError file_error(DWORD error) {
    const bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DELETE_PENDING ||
                      error == ERROR_SHARING_VIOLATION;
    return {gone ? FileError::Kind::Gone : FileError::Kind::Other, system_error_text(error)};
}

WallTime wall_time(const FILETIME& time) {
    // FILETIME counts 100 ns steps since 1601-01-01; the Unix epoch is 11644473600 s later.
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return wall_time_of_unix_stamp(static_cast<std::int64_t>(ticks / 10'000'000) - 11'644'473'600,
                                   static_cast<std::int64_t>(ticks % 10'000'000) * 100);
}

Result<FileFacts, FileError> handle_facts(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return fail(file_error(GetLastError()));
    FileFacts facts;
    facts.is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.is_file = !facts.is_folder && GetFileType(handle) == FILE_TYPE_DISK;
    facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    facts.modified = wall_time(info.ftLastWriteTime);
    // Wine gives the file's last change time as its creation time: a log
    // written since would look like another file, so it counts as unknown.
    if (!under_wine() && (info.ftCreationTime.dwHighDateTime != 0 || info.ftCreationTime.dwLowDateTime != 0)) {
        facts.created = wall_time(info.ftCreationTime);
    }
    facts.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return facts;
}

bool under_wine() {
    // Wine's ntdll has an export of its own that Windows' lacks.
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

Result<OwnedHandle, FileError> open_regular_file(const std::filesystem::path& path) {
    // Backup semantics opens a folder too, so that it can be told apart from a missing file.
    OwnedHandle handle = owned(CreateFileW(path.c_str(), GENERIC_READ, share_everything, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.is_open()) return fail(file_error(GetLastError()));
    if (GetFileType(handle_of(handle)) != FILE_TYPE_DISK) {
        return fail(FileError{FileError::Kind::Other, not_regular_text});
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(handle), &info)) return fail(file_error(GetLastError()));
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(FileError{FileError::Kind::Other, folder_text});
    }
    return handle;
}

OwnerOnlySecurity::OwnerOnlySecurity() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        error_ = GetLastError();
        return;
    }
    const OwnedHandle token = owned(opened);
    DWORD size = 0;
    GetTokenInformation(handle_of(token), TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<unsigned char[]>(size);
    wchar_t* sid_text = nullptr;
    if (!GetTokenInformation(handle_of(token), TokenUser, buffer.get(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid_text)) {
        error_ = GetLastError();
        return;
    }
    // Protected (no inherited entries), one entry: full access for the user, passed on to what is inside.
    const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid_text + L")";
    LocalFree(sid_text);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
        error_ = GetLastError();
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
}

}  // namespace corvane::platform
