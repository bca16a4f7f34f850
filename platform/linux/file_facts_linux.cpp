// statx gives the birth time where the file system keeps one (ext4, btrfs,
// xfs, tmpfs); elsewhere the creation time is unknown.
#include "platform/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"

namespace corvane::platform {

namespace {

WallTime wall_time(const statx_timestamp& stamp) {
    return WallTime{} + std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                       std::chrono::nanoseconds(stamp.tv_nsec));
}

}  // namespace

Result<FileFacts> file_facts(const std::filesystem::path& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return fail_text(error_text(errno));
    }
    FileFacts facts;
    facts.is_file = S_ISREG(info.stx_mode);
    facts.is_folder = S_ISDIR(info.stx_mode);
    facts.size = info.stx_size;
    facts.modified = wall_time(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME) facts.created = wall_time(info.stx_btime);
    return facts;
}

}  // namespace corvane::platform
