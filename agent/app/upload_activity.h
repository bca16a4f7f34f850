// Whether the live upload moved lately, as the tray's picture and state text
// tell it ("Sending" and the active picture for 30 s after the last move).
// Owned by the tray's event loop; pure: the caller hands in the time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "agent/base/clock.h"
#include "agent/service/service_status.h"

namespace corvane {

inline constexpr Duration recent_activity_window = std::chrono::seconds(30);

class UploadActivity {
public:
    // A sending status moved when its log's name differs from the one
    // remembered, or it has more bytes; the first sending status only sets the
    // memory.
    void note(const ServiceStatus& status, Instant now);
    bool recent(Instant now) const { return moved_at_ && now < *moved_at_ + recent_activity_window; }
    // When the activity stops being recent, while it still is.
    std::optional<Instant> ends_at(Instant now) const;

private:
    std::optional<std::string> name_;
    std::uint64_t bytes_ = 0;
    std::optional<Instant> moved_at_;
};

}  // namespace corvane
