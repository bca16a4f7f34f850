// The logs folder's watch: a change in the folder (a line written, a new
// log, a rename or a move) makes the followers and the look at the folder's
// description run at once instead of at their next look. The looks go on as
// a safety net, seldom while the watch sees every change and every 0.5 s
// while it can't (a network or FUSE file system, the system's watches run
// out, no watch wanted); a failed or broken watch is tried again a minute
// later.
//
// Part of the logs-folder part, used on the service thread; the watch's own
// thread only sets a flag and wakes the service. Failures become notes.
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

class LogsWatch {
public:
    explicit LogsWatch(PartContext& context) : context_(context) {}

    // Keeps a watch on folder (none: no watch); returns whether the folder
    // changed since the last call.
    bool keep(Instant now, const std::optional<std::filesystem::path>& folder);
    // When a watch that failed is tried again.
    std::optional<Instant> due() const;
    Duration follower_interval() const;
    void quit() { watch_.reset(); }

private:
    PartContext& context_;
    std::unique_ptr<platform::FileWatch> watch_;
    std::optional<std::filesystem::path> watched_folder_;
    std::optional<Instant> retry_at_;
    std::optional<std::string> problem_;  // the last failure noted
    // Set on the watch's thread, taken on the service's.
    std::shared_ptr<std::atomic<bool>> changed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace corvane
