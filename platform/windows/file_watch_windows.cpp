// ReadDirectoryChangesW on the folder with its whole subtree, read with
// overlapped I/O on the watch's thread so that a stop event can end the wait.
// Network drives are refused: the server may not report every change. A full
// change buffer loses the changes' names, not the news that something
// changed, so it still wakes the owner; an error (the folder gone, the drive
// removed) leaves the watch incomplete.
#include "platform/file_watch.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <thread>

#include "platform/named_thread.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

namespace {

constexpr DWORD watched_changes = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                  FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                  FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;

bool on_network_drive(const std::filesystem::path& folder) {
    std::array<wchar_t, MAX_PATH + 1> volume{};
    if (!GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return false;
    return GetDriveTypeW(volume.data()) == DRIVE_REMOTE;
}

}  // namespace

struct FileWatch::Impl {
    OwnedHandle folder;
    OwnedHandle stop;
    OwnedHandle done;  // signalled when a read of changes completes
    std::atomic<bool> complete{true};
    Changed changed;
    std::thread thread;
    OVERLAPPED overlapped{};
    alignas(DWORD) std::array<char, 64 * 1024> buffer{};

    ~Impl() {
        if (thread.joinable()) {
            SetEvent(handle_of(stop));
            thread.join();
        }
    }

    // Asks for the next batch of changes; the system collects them from this moment on.
    bool ask() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = handle_of(done);
        return ReadDirectoryChangesW(handle_of(folder), buffer.data(), static_cast<DWORD>(buffer.size()), TRUE,
                                     watched_changes, nullptr, &overlapped, nullptr) != 0;
    }

    void run() {
        const HANDLE waits[] = {handle_of(stop), handle_of(done)};
        for (;;) {
            const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0) {
                CancelIoEx(handle_of(folder), &overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(handle_of(folder), &overlapped, &ignored, TRUE);
                return;
            }
            DWORD count = 0;
            if (woken != WAIT_OBJECT_0 + 1 || !GetOverlappedResult(handle_of(folder), &overlapped, &count, FALSE)) {
                give_up();
                return;
            }
            // count 0 is an overflowed buffer: the changes' names are lost, not the news.
            const bool asked = ask();
            changed();
            if (!asked) {
                give_up();
                return;
            }
        }
    }

    void give_up() {
        complete = false;
        changed();
    }
};

FileWatch::FileWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileWatch::~FileWatch() = default;

bool FileWatch::complete() const { return impl_->complete; }

Result<std::unique_ptr<FileWatch>> FileWatch::start(const std::filesystem::path& folder, Changed changed) {
    if (on_network_drive(folder)) {
        return fail_text("its file system can change without this computer seeing it (a network drive)");
    }
    auto impl = std::make_unique<Impl>();
    impl->changed = std::move(changed);
    impl->folder =
        owned(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!impl->folder.is_open()) return fail_text(system_error_text(GetLastError()));
    impl->stop = owned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    impl->done = owned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!impl->stop.is_open() || !impl->done.is_open()) return fail_text(system_error_text(GetLastError()));
    // Asked before start returns, so no change made after it goes untold.
    if (!impl->ask()) return fail_text(system_error_text(GetLastError()));
    auto started = start_named_thread("corvane-watch", [state = impl.get()] { state->run(); });
    if (!started) return fail(std::move(started.error()));
    impl->thread = std::move(*started);
    return std::unique_ptr<FileWatch>(new FileWatch(std::move(impl)));
}

}  // namespace corvane::platform
