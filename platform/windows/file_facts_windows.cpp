// Facts come from the file's handle (GetFileInformationByHandle): the volume
// serial number and the 64-bit file index, which NTFS keeps with a file
// through renames and moves on its volume, and the creation time.
#include "platform/file_facts.h"

#include <array>

#include "platform/windows/file_handles.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

Result<FileFacts, FileError> file_facts(const std::filesystem::path& path) {
    // Read attributes only, sharing everything, and folders too (backup semantics).
    const OwnedHandle handle = owned(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_everything, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.is_open()) return fail(file_error(GetLastError()));
    return handle_facts(handle_of(handle));
}

// NTFS keeps file indexes stable and records creation times; FAT, exFAT and
// network shares may not. Wine says NTFS for its drives but has no creation
// times (see handle_facts).
bool stable_file_identities(const std::filesystem::path& folder) {
    if (under_wine()) return false;
    std::array<wchar_t, MAX_PATH + 1> volume{};
    if (!GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return false;
    if (GetDriveTypeW(volume.data()) == DRIVE_REMOTE) return false;
    std::array<wchar_t, MAX_PATH + 1> file_system{};
    if (!GetVolumeInformationW(volume.data(), nullptr, 0, nullptr, nullptr, nullptr, file_system.data(),
                               static_cast<DWORD>(file_system.size()))) {
        return false;
    }
    return std::wstring_view(file_system.data()) == L"NTFS";
}

}  // namespace corvane::platform
