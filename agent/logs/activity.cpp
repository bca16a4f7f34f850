#include "agent/logs/activity.h"

#include <algorithm>
#include <cstring>

#include "agent/base/text.h"

namespace corvane {

namespace {

using namespace std::string_view_literals;

// The text up to the next comma, and what follows that comma.
std::pair<std::string_view, std::string_view> split_at_comma(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return {text, {}};
    return {text.substr(0, comma), text.substr(comma + 1)};
}

}  // namespace

void ActivityState::append(const char* from, const char* to) {
    const std::size_t length = static_cast<std::size_t>(to - from);
    const std::size_t room = line_limit - line_size_;
    const std::size_t taken = std::min(length, room);
    std::memcpy(line_.data() + line_size_, from, taken);
    line_size_ += taken;
    if (taken < length) truncated_ = true;
}

void ActivityState::feed(std::string_view bytes, Instant now) {
    last_data_ = now;
    if (unknown_until_) unknown_until_ = std::max(*unknown_until_, now + window);

    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (feed == nullptr) {
            append(at, end);
            break;
        }
        if (line_size_ == 0 && !truncated_) {
            // The whole line lies in these bytes: look at it where it is.
            const std::size_t length = static_cast<std::size_t>(feed - at);
            examine(std::string_view(at, std::min(length, line_limit)), length > line_limit);
        } else {
            append(at, feed);
            examine(std::string_view(line_.data(), line_size_), truncated_);
            reset_line();
        }
        at = feed + 1;
    }
}

void ActivityState::reset_line() {
    line_size_ = 0;
    truncated_ = false;
}

ActivityFacts ActivityState::report(Instant now) const {
    const bool recent = last_data_ && now - *last_data_ < window;
    return {recent && key_.kind != Key::Kind::None, recent && boss_,
            behind_ || (unknown_until_ && *unknown_until_ > now)};
}

void ActivityState::examine(std::string_view line, bool truncated) {
    // A line is a time stamp, two spaces, the event's name, a comma and its arguments.
    const auto spaces = line.find("  "sv);
    if (spaces == std::string_view::npos) return;
    const auto [name, arguments] = split_at_comma(line.substr(spaces + 2));
    if (name.size() < 11) return;
    switch (name.front()) {
        case 'E':
            if (name == "ENCOUNTER_START"sv) boss_ = true;
            if (name == "ENCOUNTER_END"sv) boss_ = false;
            return;
        case 'C':
            if (name == "CHALLENGE_MODE_START"sv) challenge_mode_start(arguments);
            if (name == "CHALLENGE_MODE_END"sv) challenge_mode_end(arguments);
            return;
        case 'Z':
            // A cut-off zone change may have lost its difficulty.
            if (name == "ZONE_CHANGE"sv && !truncated) zone_change(arguments);
            return;
        default:
            return;
    }
}

// The arguments: the quoted zone name (which may hold commas), then the
// instance ID, the challenge mode, the level and the affixes.
void ActivityState::challenge_mode_start(std::string_view arguments) {
    unknown_until_.reset();
    key_ = {Key::Kind::Started, {}};
    if (arguments.size() >= 3 && arguments.front() == '"') {
        const auto closing = arguments.find("\","sv, 1);
        if (closing != std::string_view::npos) {
            const auto zone = trim(split_at_comma(arguments.substr(closing + 2)).first);
            if (!zone.empty()) key_ = {Key::Kind::Zone, std::string(zone)};
        }
    }
    key_confirmed_ = false;
    boss_ = false;
    ended_zone_.reset();
}

// The arguments: the instance ID, success, level, duration and more. A key
// that is reset writes zeros here just before its new start: that is no end.
void ActivityState::challenge_mode_end(std::string_view arguments) {
    const auto [instance, after_instance] = split_at_comma(arguments);
    std::string_view rest = after_instance;
    bool present = arguments.find(',') != std::string_view::npos;
    bool ended = false;
    for (int i = 0; i < 3 && present; ++i) {
        const auto comma = rest.find(',');
        if (trim(rest.substr(0, comma)) != "0"sv) ended = true;
        present = comma != std::string_view::npos;
        if (present) rest = rest.substr(comma + 1);
    }
    if (!ended) return;
    unknown_until_.reset();
    key_ = {};
    boss_ = false;
    ended_zone_ = std::string(trim(instance));
}

// The arguments: the instance ID, the quoted zone name (which may hold
// commas) and the difficulty ID; 8 is Mythic Keystone.
void ActivityState::zone_change(std::string_view arguments) {
    const auto first_comma = arguments.find(',');
    const auto last_comma = arguments.rfind(',');
    if (first_comma == std::string_view::npos || first_comma == last_comma) return;
    const auto instance = trim(arguments.substr(0, first_comma));
    const auto difficulty = trim(arguments.substr(last_comma + 1));
    if (instance.empty() || difficulty.empty()) return;

    unknown_until_.reset();
    const bool same_zone = zone_ == instance;
    zone_ = std::string(instance);
    bool fresh = true;
    if (ended_zone_) {
        if (*ended_zone_ == instance) {
            fresh = false;  // back into the zone of the key that just ended
        } else {
            ended_zone_.reset();
        }
    }
    const bool keystone = difficulty == "8"sv;

    switch (key_.kind) {
        case Key::Kind::None:
            if (boss_ && !same_zone) boss_ = false;
            break;
        case Key::Kind::Started:
            if (!key_confirmed_ || keystone) return;
            key_ = {};
            boss_ = false;
            break;
        case Key::Kind::Zone:
            if (key_.zone == instance && (!key_confirmed_ || keystone)) return;
            key_ = {};
            boss_ = false;
            break;
    }
    if (keystone && fresh) {
        key_ = {Key::Kind::Zone, std::string(instance)};
        key_confirmed_ = true;
    }
}

void feed_activity(ActivityState& state, const FollowEvent& event, Instant now) {
    if (const auto* data = std::get_if<follow_event::Data>(&event)) {
        state.feed(data->bytes, now);
    } else if (std::holds_alternative<follow_event::NewLog>(event)) {
        state.reset_line();
    }
}

}  // namespace corvane
