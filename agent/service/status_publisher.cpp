/*
 * Keeps the last status handed out and when it went. offer drops exact repeats and holds back
 * changes that touch only progress within the second, while publish_final skips repeats without
 * restarting that second.
 */
#include "agent/service/status_publisher.h"

namespace corvane {

void StatusPublisher::publish(ServiceStatus status, Instant now) {
    last_ = status;
    last_time_ = now;
    if (callback_) callback_(std::move(status));
}

std::optional<Duration> StatusPublisher::offer(const ServiceStatus& status, Instant now) {
    if (last_ && status == *last_) return std::nullopt;
    if (last_ && now - last_time_ < progress_interval && equal_ignoring_progress(*last_, status)) {
        // For example, a status published at 0.3 s and a progress-only change offered at 0.8 s
        // gives a wait of 0.5 s.
        return last_time_ + progress_interval - now;
    }
    publish(status, now);
    return std::nullopt;
}

void StatusPublisher::publish_final(const ServiceStatus& status) {
    if (last_ && status == *last_) return;
    last_ = status;
    if (callback_) callback_(status);
}

}  // namespace corvane
