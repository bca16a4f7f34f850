// The activity tracker: reads the complete lines of the combat log that the
// followers deliver and keeps what the rest of the agent asks about: is a
// Mythic+ key under way, is a boss fight under way, and must activity be
// assumed because too little of the log has been seen to tell.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/clock.h"
#include "agent/logs/follow_event.h"

namespace corvane {

struct ActivityFacts {
    bool in_key = false;
    bool in_boss = false;
    bool activity_assumed = false;
    bool operator==(const ActivityFacts&) const = default;
};

// The tracker's record. Plain data with no lock of its own: SharedActivity
// holds it. It never fails; lines it can't read are ignored.
class ActivityState {
public:
    static constexpr std::size_t line_limit = 256;
    // Key and boss count only while data came this recently; activity is
    // assumed this long after the last data while the state is unknown.
    static constexpr Duration window = std::chrono::seconds(600);

    struct Key {
        enum class Kind { None, Started, Zone };  // Started: its zone is unknown
        Kind kind = Kind::None;
        std::string zone;
        bool operator==(const Key&) const = default;
    };

    // Takes the bytes of a Data event: splits them at line feeds and
    // examines each complete line.
    void feed(std::string_view bytes, Instant now);
    // Forgets the partly assembled line (a new log begins).
    void reset_line();
    ActivityFacts report(Instant now) const;
    // Activity is assumed until then, or until a line shows the real state.
    void assume_active_until(Instant until) { unknown_until_ = until; }
    // Activity is assumed while a follower hasn't yet shown the tracker the
    // log up to where its owner stands in it.
    void assume_active_while_behind(bool behind) { behind_ = behind; }

    const Key& key() const { return key_; }
    bool key_confirmed() const { return key_confirmed_; }
    bool boss() const { return boss_; }
    const std::optional<std::string>& zone() const { return zone_; }
    const std::optional<std::string>& ended_zone() const { return ended_zone_; }
    const std::optional<Instant>& unknown_until() const { return unknown_until_; }

private:
    void append(const char* from, const char* to);
    void examine(std::string_view line, bool truncated);
    void challenge_mode_start(std::string_view arguments);
    void challenge_mode_end(std::string_view arguments);
    void zone_change(std::string_view arguments);

    std::array<char, line_limit> line_{};
    std::size_t line_size_ = 0;
    bool truncated_ = false;
    std::optional<std::string> zone_;
    std::optional<std::string> ended_zone_;
    Key key_;
    bool key_confirmed_ = false;
    bool boss_ = false;
    std::optional<Instant> last_data_;
    std::optional<Instant> unknown_until_;
    bool behind_ = false;
};

// What a follower's event means to the tracker: Data is fed, NewLog resets
// the line, the rest say nothing about activity.
void feed_activity(ActivityState& state, const FollowEvent& event, Instant now);

// The one activity record of a service run, shared by the followers that feed
// it and the status snapshot that reads it. A follower holds the lock for a
// whole poll so that its events reach the tracker in order; nothing else is
// locked meanwhile.
class SharedActivity {
public:
    template <class Work>
    decltype(auto) with_lock(Work&& work) {
        std::lock_guard lock(mutex_);
        return work(state_);
    }
    ActivityFacts report(Instant now) const {
        std::lock_guard lock(mutex_);
        return state_.report(now);
    }

private:
    mutable std::mutex mutex_;
    ActivityState state_;
};

}  // namespace corvane
