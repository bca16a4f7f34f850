// An unbounded multi-producer, single-consumer queue. Senders are copied
// freely; when the last one is gone the channel is closed, and the receiver
// learns it once the queue is empty. A sender learns that the receiver is
// gone from a failed send. A waker, from any thread, cuts the receiver's
// current or next wait short without sending anything (and without keeping
// the channel open).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "agent/base/clock.h"

namespace corvane {

namespace channel_detail {

template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    int senders = 1;
    bool receiver_alive = true;
    bool woken = false;
};

}  // namespace channel_detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    Sender(const Sender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // False when the receiver is gone: the item is dropped.
    bool send(T item) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            state_->items.push_back(std::move(item));
        }
        state_->ready.notify_one();
        return true;
    }

private:
    void release() {
        if (!state_) return;
        bool closed;
        {
            std::lock_guard lock(state_->mutex);
            closed = --state_->senders == 0;
        }
        if (closed) state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

struct ChannelTimedOut {};
struct ChannelClosed {};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->items.clear();
    }

    using Outcome = std::variant<T, ChannelTimedOut, ChannelClosed>;

    // Waits at most wait for an item; a wake-up ends the wait as if it timed
    // out. A wait too long for the clock to add is unbounded.
    template <class Rep, class Period>
    Outcome receive_for(std::chrono::duration<Rep, Period> wait) {
        std::unique_lock lock(state_->mutex);
        const auto has_news = [&] { return !state_->items.empty() || state_->senders == 0 || state_->woken; };
        if (wait >= unbounded_wait) {
            state_->ready.wait(lock, has_news);
        } else if (!state_->ready.wait_for(lock, wait, has_news)) {
            return ChannelTimedOut{};
        }
        if (std::exchange(state_->woken, false) && state_->items.empty() && state_->senders != 0) {
            return ChannelTimedOut{};
        }
        return take(lock);
    }

    // Ends the receiver's wait from any thread; does nothing once the receiver is gone.
    std::function<void()> waker() const {
        return [weak = std::weak_ptr<channel_detail::State<T>>(state_)] {
            const auto state = weak.lock();
            if (!state) return;
            {
                std::lock_guard lock(state->mutex);
                state->woken = true;
            }
            state->ready.notify_one();
        };
    }

    // An item already queued, without waiting.
    Outcome try_receive() {
        std::unique_lock lock(state_->mutex);
        if (state_->items.empty() && state_->senders != 0) return ChannelTimedOut{};
        return take(lock);
    }

private:
    Outcome take(std::unique_lock<std::mutex>&) {
        if (state_->items.empty()) return ChannelClosed{};
        T item = std::move(state_->items.front());
        state_->items.pop_front();
        return item;
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace corvane
