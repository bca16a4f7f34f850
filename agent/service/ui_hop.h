// The hop from the service's thread onto a front end's UI thread.
//
// UiThread is a toolkit's one way of running a task on its loop soon, made
// once per toolkit: an idle source on GLib, a message to a hidden window on
// Windows, a TaskQueue for a loop that runs its own tasks (a front end's
// wake-up proxy, or a test). UiHop stands between the service's callbacks
// and the front end's drawing: it keeps only the latest status and has at
// most one hop pending, so a busy loop meets the newest status once, never a
// backlog of old ones; the end comes after the last status, once.
//
// Ownership: the callbacks a UiHop hands out share it, so it lives as long as
// a service thread that was left behind (ServiceHandle::stop gave up). The
// front end's on_status and on_ended run on the UI thread only; they own
// what they capture like any of that loop's handlers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "agent/base/clock.h"
#include "agent/service/service_status.h"
#include "agent/service/service_thread.h"

namespace corvane {

class UiThread {
public:
    virtual ~UiThread() = default;
    // Runs task on the UI thread later, never in the caller's stack; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
};

// A UiThread for a loop that runs its own tasks: post() queues the task and
// calls wake (the loop's cross-thread wake-up) when the queue was empty; the
// loop's thread runs what is queued with run_pending().
class TaskQueue : public UiThread {
public:
    explicit TaskQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    void post(std::function<void()> task) override;
    // Runs the tasks queued so far, in order; gives how many ran.
    std::size_t run_pending();
    // Waits at most timeout for a task to be queued (for a loop with nothing else to wait on).
    bool wait(Duration timeout);

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
    std::function<void()> wake_;
};

class UiHop : public std::enable_shared_from_this<UiHop> {
public:
    using StatusHandler = std::function<void(const ServiceStatus&)>;

    static std::shared_ptr<UiHop> create(std::shared_ptr<UiThread> ui, StatusHandler on_status,
                                         ServiceHandle::EndedCallback on_ended);

    // The callbacks for ServiceHandle::spawn: each takes a share of the hop,
    // keeps the value and posts a hop only when none is pending.
    StatusPublisher::Callback status_callback();
    ServiceHandle::EndedCallback ended_callback();

private:
    UiHop(std::shared_ptr<UiThread> ui, StatusHandler on_status, ServiceHandle::EndedCallback on_ended)
        : ui_(std::move(ui)), on_status_(std::move(on_status)), on_ended_(std::move(on_ended)) {}
    void keep(std::optional<ServiceStatus> status, std::optional<bool> faulted);
    void deliver();

    const std::shared_ptr<UiThread> ui_;
    const StatusHandler on_status_;
    const ServiceHandle::EndedCallback on_ended_;

    std::mutex mutex_;  // guards what follows
    std::optional<ServiceStatus> latest_;
    std::optional<bool> ended_faulted_;
    bool hop_pending_ = false;
    bool ended_delivered_ = false;
};

}  // namespace corvane
