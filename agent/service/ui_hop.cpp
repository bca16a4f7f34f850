/*
 * Carries work onto a UI thread. TaskQueue is a locked queue drained by the loop's own thread.
 * UiHop stores the newest status and the end flag under its mutex and posts one deliver at a time,
 * which takes both and calls the front end's handlers on the UI thread.
 */
#include "agent/service/ui_hop.h"

namespace corvane {

void TaskQueue::post(std::function<void()> task) {
    bool was_empty = false;
    {
        std::lock_guard lock(mutex_);
        was_empty = tasks_.empty();
        tasks_.push_back(std::move(task));
    }
    queued_.notify_all();
    // Wake-up only on the first task: a non-empty queue means an earlier post already woke the
    // loop, and run_pending will take this task along with the rest.
    if (was_empty && wake_) wake_();
}

std::size_t TaskQueue::run_pending() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Tasks run after the lock is released, so a task may post again without deadlock. Such
        // tasks wait for the next run_pending.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
}

bool TaskQueue::wait(Duration timeout) {
    std::unique_lock lock(mutex_);
    return queued_.wait_for(lock, timeout, [&] { return !tasks_.empty(); });
}

std::shared_ptr<UiHop> UiHop::create(std::shared_ptr<UiThread> ui, StatusHandler on_status,
                                     ServiceHandle::EndedCallback on_ended) {
    return std::shared_ptr<UiHop>(new UiHop(std::move(ui), std::move(on_status), std::move(on_ended)));
}

StatusPublisher::Callback UiHop::status_callback() {
    return [hop = shared_from_this()](ServiceStatus status) { hop->keep(std::move(status), std::nullopt); };
}

ServiceHandle::EndedCallback UiHop::ended_callback() {
    return [hop = shared_from_this()](bool faulted) { hop->keep(std::nullopt, faulted); };
}

void UiHop::keep(std::optional<ServiceStatus> status, std::optional<bool> faulted) {
    {
        std::lock_guard lock(mutex_);
        if (status) latest_ = std::move(status);
        if (faulted) ended_faulted_ = faulted;
        // A deliver already posted will pick up the value just stored, so no second hop is posted.
        if (hop_pending_) return;
        hop_pending_ = true;
    }
    // The share captured here keeps the hop alive until deliver runs.
    ui_->post([hop = shared_from_this()] { hop->deliver(); });
}

void UiHop::deliver() {
    std::optional<ServiceStatus> status;
    std::optional<bool> faulted;
    {
        std::lock_guard lock(mutex_);
        status = std::move(latest_);
        latest_.reset();
        // The end is handed over once and always after the status taken in the same deliver.
        if (!ended_delivered_ && ended_faulted_) {
            faulted = ended_faulted_;
            ended_delivered_ = true;
        }
        hop_pending_ = false;
    }
    if (status && on_status_) on_status_(*status);
    if (faulted && on_ended_) on_ended_(*faulted);
}

}  // namespace corvane
