/*
 * Keeps the fault list behind one mutex. add appends, take finds the first match in the order
 * faults were added and counts it down, and clear empties the list and bumps a counter. wait
 * sleeps on the condition variable until the delay passes, a clear happens or stop is called.
 */
#include "devserver/faults.h"

#include <algorithm>

namespace corvane::devserver {

namespace {

bool matches(const Fault& fault, const std::string& method, const std::string& path) {
    if (fault.method && *fault.method != method) return false;
    if (!fault.path.ends_with('*')) return fault.path == path;
    return path.starts_with(std::string_view(fault.path).substr(0, fault.path.size() - 1));
}

}  // namespace

void Faults::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void Faults::clear() {
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
        ++clearings_;
    }
    changed_.notify_all();
}

std::vector<Fault> Faults::list() {
    std::lock_guard lock(mutex_);
    return faults_;
}

std::optional<Fault> Faults::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return matches(f, method, path); });
    if (found == faults_.end()) return std::nullopt;
    // The copy is taken before the count drops, so the caller sees how many requests the fault had
    // left including this one.
    Fault taken = *found;
    // A fault added with remaining 0 or less is still applied once, then erased.
    if (--found->remaining <= 0) faults_.erase(found);
    return taken;
}

bool Faults::wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // Only a clear after this point ends this wait; an earlier clear has already changed the
    // snapshot.
    const std::uint64_t clearings = clearings_;
    changed_.wait_for(lock, delay, [&] { return stopped_ || clearings_ != clearings; });
    // True when the delay ran out or a clear cut it short; false once stopped, at once if stop
    // came before the wait.
    return !stopped_;
}

void Faults::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

}  // namespace corvane::devserver
