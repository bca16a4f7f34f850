// A watch on one of the game's folders (the logs folder, the accounts'
// folder) for its part: a change in it or in the folders inside it makes the
// part look at once instead of at its next look. The part's looks go on as a
// safety net, seldom while the watch sees every change and often while it
// can't (a network or FUSE file system, the system's watches run out, no
// watch wanted). A failed or broken watch is tried again a minute later; a
// folder that isn't there (yet) is watched from the first look after it
// appears.
//
// Owned by its part, used on the service thread; the watch's own thread only
// sets a flag and wakes the service. Failures become notes.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/base/clock.h"
#include "platform/file_watch.h"

namespace corvane {

class PartContext;

class FolderWatch {
public:
    // unwatched_looks: how often the part looks while the watch can't tell it
    // of changes, as the notes say.
    FolderWatch(PartContext& context, Duration unwatched_looks)
        : context_(context), unwatched_looks_(unwatched_looks) {}

    // Keeps a watch on folder (none: no watch); returns whether the folder
    // changed since the last call, or a watch just began.
    bool keep(Instant now, const std::optional<std::filesystem::path>& folder);
    // When a watch that failed is tried again.
    std::optional<Instant> due() const;
    // The watch runs and sees every change.
    bool complete() const { return watch_ && watch_->complete(); }
    void quit() { watch_.reset(); }

private:
    PartContext& context_;
    Duration unwatched_looks_;
    std::unique_ptr<platform::FileWatch> watch_;
    std::optional<std::filesystem::path> watched_folder_;
    std::optional<Instant> retry_at_;
    std::optional<std::string> problem_;  // the last failure noted
    // Set on the watch's thread, taken on the service's.
    std::shared_ptr<std::atomic<bool>> changed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace corvane
