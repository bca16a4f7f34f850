// statx gives the birth time where the file system keeps one (ext4, btrfs,
// xfs, tmpfs); elsewhere the creation time is unknown.
#include "platform/file_facts.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/linux/error_text.h"
#include "platform/linux/statx_facts.h"

namespace corvane::platform {

namespace {

WallTime wall_time(const statx_timestamp& stamp) { return wall_time_of_unix_stamp(stamp.tv_sec, stamp.tv_nsec); }

}  // namespace

FileError file_error(int error_number) {
    // Linux has no sharing modes and unlinks at once, so "missing" is the one
    // way a file is gone here.
    const bool gone = error_number == ENOENT || error_number == ENOTDIR;
    return {gone ? FileError::Kind::Gone : FileError::Kind::Other, error_text(error_number)};
}

Result<FileFacts, FileError> statx_facts(int directory, const char* path, int flags) {
    struct statx info {};
    if (statx(directory, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return fail(file_error(errno));
    }
    FileFacts facts;
    facts.is_file = S_ISREG(info.stx_mode);
    facts.is_folder = S_ISDIR(info.stx_mode);
    facts.size = info.stx_size;
    facts.modified = wall_time(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME) facts.created = wall_time(info.stx_btime);
    facts.identity = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
    return facts;
}

Result<FileFacts, FileError> file_facts(const std::filesystem::path& path) {
    return statx_facts(AT_FDCWD, path.c_str(), 0);
}

// Stands in for Windows' "is the volume NTFS". What the follower needs from
// NTFS is that a file's number stays with the file through renames and moves
// and that a birth time tells a new file from an old one that had the same
// number. Local file systems with persistent inode numbers give the first;
// FUSE, network, FAT-like and overlay file systems may renumber files, so
// they are left out. The second is asked of the folder itself.
bool stable_file_identities(const std::filesystem::path& folder) {
    struct statfs volume {};
    if (statfs(folder.c_str(), &volume) != 0) return false;
    switch (static_cast<unsigned long>(volume.f_type)) {
        case EXT4_SUPER_MAGIC:    // also ext2 and ext3
        case BTRFS_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case 0x7366746eUL:        // ntfs3
        case 0x2fc12fc1UL:        // zfs
        case 0xca451a4eUL:        // bcachefs
            break;
        default:
            return false;
    }
    auto facts = file_facts(folder);
    return facts && facts->created.has_value();
}

}  // namespace corvane::platform
