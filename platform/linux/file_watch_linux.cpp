// inotify on the folder and on every folder inside it, found at start and as
// they are made or moved in. Network and FUSE file systems are refused: their
// files change on other machines or in other processes' hands without the
// kernel's notice. A full event queue loses events but still wakes the
// owner, who looks anyway; watches that run out, or the folder itself going,
// leave the watch incomplete.
#include "platform/file_watch.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "platform/linux/descriptor.h"
#include "platform/named_thread.h"

namespace corvane::platform {

namespace {

constexpr std::uint32_t folder_events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool remote_file_system(const std::filesystem::path& folder) {
    struct statfs volume {};
    if (statfs(folder.c_str(), &volume) != 0) return false;
    switch (static_cast<unsigned long>(volume.f_type)) {
        case 0x65735546UL:  // FUSE
        case 0x6969UL:      // NFS
        case 0x517bUL:      // SMB
        case 0xfe534d42UL:  // SMB2
        case 0xff534d42UL:  // CIFS
        case 0x01021997UL:  // 9P (WSL's Windows drives among others)
        case 0x00c36400UL:  // Ceph
        case 0x5346414fUL:  // AFS
        case 0x564c:        // NCP
            return true;
        default:
            return false;
    }
}

}  // namespace

struct FileWatch::Impl {
    OwnedHandle inotify;
    OwnedHandle stop;
    std::filesystem::path root;
    int root_watch = -1;
    std::map<int, std::filesystem::path> folders;  // by watch descriptor; used on the watch's thread once it runs
    std::atomic<bool> complete{true};
    Changed changed;
    std::thread thread;

    ~Impl() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(descriptor_of(stop), &one, sizeof one);
            thread.join();
        }
    }

    // Watches a folder and the folders inside it; false when the system's watches ran out.
    bool add_tree(const std::filesystem::path& folder) {
        const int watch = inotify_add_watch(descriptor_of(inotify), folder.c_str(), folder_events);
        if (watch < 0) {
            // A folder that went meanwhile, or isn't one, is simply not watched.
            return errno != ENOSPC && errno != ENOMEM;
        }
        folders[watch] = folder;
        return add_subfolders(folder);
    }

    // Watches the folders inside a watched folder; false as add_tree.
    bool add_subfolders(const std::filesystem::path& folder) {
        std::error_code error;
        for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
             entries.increment(error)) {
            std::error_code not_a_folder;
            if (entries->is_directory(not_a_folder) && !entries->is_symlink(not_a_folder)) {
                if (!add_tree(entries->path())) return false;
            }
        }
        return true;
    }

    void run() {
        std::array<pollfd, 2> waits{pollfd{descriptor_of(inotify), POLLIN, 0}, pollfd{descriptor_of(stop), POLLIN, 0}};
        alignas(inotify_event) std::array<char, 16384> buffer;
        for (;;) {
            if (::poll(waits.data(), waits.size(), -1) < 0) {
                if (errno == EINTR) continue;
                complete = false;
                changed();
                return;
            }
            if (waits[1].revents != 0) return;
            bool any = false;
            for (;;) {
                const auto count = read(descriptor_of(inotify), buffer.data(), buffer.size());
                if (count <= 0) break;
                any = true;
                for (std::size_t at = 0; at < static_cast<std::size_t>(count);) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                    take(*event);
                    at += sizeof(inotify_event) + event->len;
                }
            }
            if (any) changed();
        }
    }

    void take(const inotify_event& event) {
        if ((event.mask & IN_IGNORED) != 0) {
            folders.erase(event.wd);
            if (event.wd == root_watch) complete = false;
            return;
        }
        if (event.wd == root_watch && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) complete = false;
        const bool new_folder = (event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        if (!new_folder || event.len == 0) return;
        const auto parent = folders.find(event.wd);
        if (parent == folders.end()) return;
        if (!add_tree(parent->second / event.name)) complete = false;
    }
};

FileWatch::FileWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileWatch::~FileWatch() = default;

bool FileWatch::complete() const { return impl_->complete; }

Result<std::unique_ptr<FileWatch>> FileWatch::start(const std::filesystem::path& folder, Changed changed) {
    if (remote_file_system(folder)) {
        return fail_text("its file system can change without this computer seeing it (network or FUSE)");
    }
    auto impl = std::make_unique<Impl>();
    impl->root = folder;
    impl->changed = std::move(changed);
    impl->inotify = OwnedHandle(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!impl->inotify.is_open()) return fail_text(std::strerror(errno));
    impl->stop = OwnedHandle(eventfd(0, EFD_CLOEXEC));
    if (!impl->stop.is_open()) return fail_text(std::strerror(errno));
    impl->root_watch = inotify_add_watch(descriptor_of(impl->inotify), folder.c_str(), folder_events);
    if (impl->root_watch < 0) return fail_text(std::strerror(errno));
    impl->folders[impl->root_watch] = folder;
    if (!impl->add_subfolders(folder)) impl->complete = false;
    auto started = start_named_thread("corvane-watch", [state = impl.get()] { state->run(); });
    if (!started) return fail(std::move(started.error()));
    impl->thread = std::move(*started);
    return std::unique_ptr<FileWatch>(new FileWatch(std::move(impl)));
}

}  // namespace corvane::platform
