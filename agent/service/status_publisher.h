// Hands statuses to the front end: every real change at once, a change of
// progress counters alone at most once a second.
#pragma once

#include <functional>
#include <optional>

#include "agent/base/clock.h"
#include "agent/service/service_status.h"

namespace corvane {

class StatusPublisher {
public:
    using Callback = std::function<void(ServiceStatus)>;
    static constexpr Duration progress_interval = std::chrono::seconds(1);

    explicit StatusPublisher(Callback callback) : callback_(std::move(callback)) {}

    // Publishes unconditionally and starts the throttle's second.
    void publish(ServiceStatus status, Instant now);
    // Publishes a changed status, unless only progress moved within the
    // second: then it returns how long the caller should wait before offering again.
    std::optional<Duration> offer(const ServiceStatus& status, Instant now);
    // The last word: published only when it differs from the last one.
    void publish_final(const ServiceStatus& status);

private:
    Callback callback_;
    std::optional<ServiceStatus> last_;
    Instant last_time_{};
};

}  // namespace corvane
