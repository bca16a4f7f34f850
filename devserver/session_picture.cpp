/*
 * Draws one combat log's session picture as a single SVG string, laid out on a fixed 1200-wide
 * canvas with four stacked lanes over a shared time axis. A TimeScale maps UTC milliseconds to x,
 * and every lane's drawer takes it. The keys, pulls and deaths each get their own drawer, and the
 * axis, lane names and held-bytes area are drawn alongside them. session_picture_svg joins their
 * output in a set order, so later shapes paint over earlier ones. Labels are written only where
 * fits or fitted judge them to fit, and the tick and death labels use the log's last UTC offset
 * for the player's clock.
 */
#include "devserver/session_picture.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "agent/base/byte_size.h"
#include "devserver/fight_text.h"
#include "devserver/routes.h"

namespace corvane::devserver {

namespace {

constexpr double width = 1200;
constexpr double left = 112;  // the lanes' names stand left of the plot
constexpr double right = 14;
// With these values the plot is 1074 units wide, from x 112 to x 1186.
constexpr double plot = width - left - right;
// About the width of one character of the 12-pixel sans-serif labels, and
// of the bold ones: a label is written only where it fits.
constexpr double char_width = 6.6;
constexpr double bold_char_width = 7.4;

// A horizontal strip of the canvas, as a top edge and a height in SVG units.
struct Lane {
    double top;
    double height;
    constexpr double bottom() const { return top + height; }
    constexpr double middle() const { return top + height / 2; }
};
// The lanes stack with 8-unit gaps: keys 10 to 54, pulls 62 to 102, deaths 110 to 130, bytes held
// 138 to 200.
constexpr Lane keys_lane{10, 44};
constexpr Lane pulls_lane{62, 40};
constexpr Lane deaths_lane{110, 20};
constexpr Lane held_lane{138, 62};
// The axis line is at y 208, and the canvas is 232 units tall, leaving room for the tick labels
// below it.
constexpr double axis_y = held_lane.bottom() + 8;
constexpr double height = axis_y + 24;

// The three shades a key band is drawn in: its fill, its outline and its label text.
struct Colors {
    std::string_view fill;
    std::string_view edge;
    std::string_view text;
};
constexpr Colors in_time{"#c8e6c9", "#2e7d32", "#1b3d1e"};
constexpr Colors over_time{"#ffe0b2", "#e65100", "#4a2300"};
constexpr Colors failed{"#ffcdd2", "#c62828", "#4a0d0d"};
constexpr Colors abandoned{"#e0e0e0", "#757575", "#2b2b2b"};
constexpr Colors running{"#bbdefb", "#1565c0", "#0d2a4d"};
constexpr std::string_view kill_color = "#2e7d32";
constexpr std::string_view wipe_color = "#c62828";
constexpr std::string_view pull_running_color = "#1565c0";
constexpr std::string_view death_color = "#b71c1c";
// The least horizontal gap between two death marks, a little more than a mark's 10-unit width.
constexpr double death_spacing = 13;

// Steps between the axis's ticks: the first that gives at most eight.
constexpr std::array<std::int64_t, 13> tick_steps{60'000,     120'000,    300'000,    600'000,    900'000,
                                                  1'800'000,  3'600'000,  7'200'000,  10'800'000, 21'600'000,
                                                  43'200'000, 86'400'000, 172'800'000};
// Milliseconds in a day, used to fold a time into its time of day.
constexpr std::int64_t day_ms = 86'400'000;

// Maps UTC milliseconds onto the plot's x range, from from() at the left edge to to() at the
// right.
class TimeScale {
public:
    // A log of a few lines still gets a minute of axis.
    TimeScale(std::int64_t from, std::int64_t to) : from_(from), span_(std::max<std::int64_t>(to - from, 60'000)) {}
    double x(std::int64_t ms) const {
        // Times outside the span clamp to an edge. For example, with from 0 and a span of 600000,
        // a time of 300000 gives 112 + 1074 × 0.5 = 649.
        return left + plot * double(std::clamp<std::int64_t>(ms - from_, 0, span_)) / double(span_);
    }
    std::int64_t from() const { return from_; }
    std::int64_t to() const { return from_ + span_; }
    std::int64_t span() const { return span_; }

private:
    std::int64_t from_;
    std::int64_t span_;
};

// 20:15 (or 20:15:07) on the player's clock.
std::string clock_text(std::int64_t local_ms, bool with_seconds = false) {
    // The double modulo keeps times before 1970 in range: -1000 ms gives 86399 s, which prints as
    // 23:59:59.
    const std::int64_t in_day = ((local_ms % day_ms) + day_ms) % day_ms / 1000;
    if (with_seconds) return fmt::format("{:02}:{:02}:{:02}", in_day / 3600, in_day / 60 % 60, in_day % 60);
    return fmt::format("{:02}:{:02}", in_day / 3600, in_day / 60 % 60);
}

// The 8 leaves padding around the text inside its shape.
bool fits(std::string_view text, double room, double per_char) { return double(text.size()) * per_char + 8 <= room; }

// The first of the texts that fits in room, else the last one cut short
// with an ellipsis, else nothing (where not even a few letters would fit).
std::string fitted(const std::vector<std::string>& texts, double room, double per_char = char_width) {
    for (const auto& text : texts) {
        if (fits(text, room, per_char)) return text;
    }
    // For example, a room of 50 at 6.6 per character gives (42 / 6.6) − 1 ≈ 5.4, so 5 bytes and an
    // ellipsis. The last text failed fits, so end stays below its size.
    const double letters = (room - 8) / per_char - 1;
    if (letters < 4) return "";
    std::size_t end = std::size_t(letters);
    // Never inside a character of several bytes.
    while (end > 0 && (static_cast<unsigned char>(texts.back()[end]) & 0xC0) == 0x80) --end;
    return texts.back().substr(0, end) + "\u2026";
}

std::string number(double value) { return fmt::format("{:.1f}", value); }

// A completed key turns to the over-time colours only when both its timer and its duration are
// known and the duration exceeds the timer. Otherwise it counts as in time.
Colors key_colors(const KeyRun& key) {
    switch (key.result) {
        case KeyRun::Result::Running:
            return running;
        case KeyRun::Result::Abandoned:
            return abandoned;
        case KeyRun::Result::NotCompleted:
            return failed;
        case KeyRun::Result::Completed: {
            const auto timer = key_timer_ms(key.challenge_mode);
            return timer && key.duration_ms && *key.duration_ms > *timer ? over_time : in_time;
        }
    }
    // Reached only for a value outside the listed results.
    return running;
}

// The CSS class on a key's group, one for each result.
std::string_view key_class(const KeyRun& key) {
    switch (key.result) {
        case KeyRun::Result::Running:
            return "running";
        case KeyRun::Result::Abandoned:
            return "abandoned";
        case KeyRun::Result::NotCompleted:
            return "not-completed";
        case KeyRun::Result::Completed:
            return "completed";
    }
    return "";
}

// Each lane's label sits at x 8, in the margin left of the plot, centred on the lane.
std::string lane_name(const Lane& lane, std::string_view name) {
    return fmt::format(R"(<text x="8" y="{}" dominant-baseline="middle" fill="#444">{}</text>)", number(lane.middle()),
                       name);
}

// Returns the axis line, then one dashed tick line and time label for each step.
std::string axis(const TimeScale& scale, int offset_hours) {
    const std::int64_t offset = std::int64_t(offset_hours) * 3'600'000;
    std::int64_t step = tick_steps.back();
    for (const std::int64_t candidate : tick_steps) {
        // Picks the first step that gives at most eight ticks. For example, a 3-hour span
        // (10800000) gives 12 ticks at 900000 and 6 at 1800000, so ticks come every 30 minutes. A
        // span too long for any step keeps the largest one.
        if (scale.span() / candidate <= 8) {
            step = candidate;
            break;
        }
    }
    std::string svg = fmt::format(R"(<line x1="{0}" y1="{1}" x2="{2}" y2="{1}" stroke="#888"/>)", number(left),
                                  number(axis_y), number(width - right));
    // Ticks on round times of the player's clock.
    const std::int64_t local_from = scale.from() + offset;
    // Rounds the start up to a whole step on the player's clock, then turns it back to UTC. For
    // example, with an offset of 2 hours and a 30-minute step, a log starting at 20:07 local gets
    // its first tick at 20:30 local.
    std::int64_t tick = (local_from / step + (local_from % step > 0 ? 1 : 0)) * step - offset;
    for (; tick <= scale.to(); tick += step) {
        const double x = scale.x(tick);
        svg += fmt::format(R"(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" stroke="#bbb" stroke-dasharray="2 3"/>)"
                           R"(<text x="{0}" y="{3}" text-anchor="middle" fill="#444">{4}</text>)",
                           number(x), number(keys_lane.top), number(axis_y + 4), number(axis_y + 18),
                           clock_text(tick + offset));
    }
    return svg;
}

// last is the log's final stamp. A key still without an end runs to it, and a key with no start is
// not drawn.
std::string key_band(const KeyRun& key, const TimeScale& scale, std::int64_t last) {
    if (!key.start_ms) return "";
    const double x = scale.x(*key.start_ms);
    // At least 2 units wide, so a very short key stays visible.
    const double w = std::max(2.0, scale.x(key.end_ms.value_or(last)) - x);
    const Colors colors = key_colors(key);
    const std::string name = fmt::format("{} +{}", key.zone, key.level);
    const std::string length = duration_text(key.duration_ms);
    const std::string timer = key_timer_text(key);
    std::string facts(key_result_text(key.result));
    if (!length.empty()) facts += " " + length;
    if (!timer.empty()) facts += ", " + timer;
    // Where the whole doesn't fit: the length and how it went against the timer.
    std::string brief = length.empty() ? std::string(key_result_text(key.result)) : length;
    if (!length.empty() && timer.starts_with("in time")) brief += ", in time";
    if (!length.empty() && timer.starts_with("over time")) brief += ", over time";
    // The key's span through the lanes below, faintly, then its band.
    std::string svg = fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" fill="{}" opacity="0.35"/>)", number(x),
                                  number(keys_lane.bottom()), number(w),
                                  number(held_lane.bottom() - keys_lane.bottom()), colors.fill);
    svg += fmt::format(
        R"(<g class="key {}"><title>{} &#8212; {}</title><rect x="{}" y="{}" width="{}" height="{}" rx="4" fill="{}" )"
        R"(stroke="{}"/>)",
        key_class(key), html_escape(name), html_escape(facts), number(x), number(keys_lane.top), number(w),
        number(keys_lane.height), colors.fill, colors.edge);
    // Both variants have the same length, so when the first doesn't fit, the level-first form is
    // the one cut short, keeping the level in sight.
    const std::string shown_name = fitted({name, fmt::format("+{} {}", key.level, key.zone)}, w, bold_char_width);
    const std::string shown_facts = fitted({facts, brief}, w);
    if (!shown_name.empty()) {
        svg += fmt::format(R"(<text x="{}" y="{}" fill="{}" font-weight="bold">{}</text>)", number(x + 6),
                           number(keys_lane.top + 17), colors.text, html_escape(shown_name));
    }
    if (!shown_facts.empty()) {
        svg += fmt::format(R"(<text x="{}" y="{}" fill="{}">{}</text>)", number(x + 6), number(keys_lane.top + 35),
                           colors.text, html_escape(shown_facts));
    }
    return svg + "</g>";
}

// Like key_band: a fight with no start is not drawn, and an open fight runs to the last stamp, at
// least 3 units wide. A result that is neither a kill nor a wipe is drawn as under way.
std::string pull_bar(const BossFight& fight, const TimeScale& scale, std::int64_t last) {
    if (!fight.start_ms) return "";
    const double x = scale.x(*fight.start_ms);
    const double w = std::max(3.0, scale.x(fight.end_ms.value_or(last)) - x);
    const bool killed = fight.result == BossFight::Result::Killed;
    const bool wiped = fight.result == BossFight::Result::Wiped;
    const std::string_view color = killed ? kill_color : wiped ? wipe_color : pull_running_color;
    const std::string_view kind = killed ? "kill" : wiped ? "wipe" : "running";
    const std::string name = html_escape(fight.name);
    const std::string length = duration_text(fight.duration_ms);
    std::string outcome = killed ? "kill" : wiped ? "wipe" : "under way";
    if (!length.empty()) outcome += " " + length;
    std::string svg = fmt::format(
        R"(<g class="pull {}"><title>{} ({}) &#8212; {}</title><rect x="{}" y="{}" width="{}" height="{}" rx="3" )"
        R"(fill="{}"/>)",
        kind, name, html_escape(fight.difficulty), outcome, number(x), number(pulls_lane.top), number(w),
        number(pulls_lane.height), color);
    const std::string shown_name = fitted({fight.name}, w, bold_char_width);
    const std::string shown_outcome = fitted({outcome, length}, w);
    // The name goes on only when the outcome also fits. Otherwise the outcome alone is centred on
    // the bar's height.
    if (!shown_name.empty() && !shown_outcome.empty()) {
        svg += fmt::format(R"(<text x="{0}" y="{1}" fill="#fff" font-weight="bold">{2}</text>)"
                           R"(<text x="{0}" y="{3}" fill="#fff">{4}</text>)",
                           number(x + 5), number(pulls_lane.top + 16), html_escape(shown_name),
                           number(pulls_lane.top + 32), shown_outcome);
    } else if (!shown_outcome.empty()) {
        svg += fmt::format(R"(<text x="{}" y="{}" fill="#fff">{}</text>)", number(x + 5),
                           number(pulls_lane.middle() + 4), shown_outcome);
    }
    return svg + "</g>";
}

// A wipe's deaths come seconds apart: each mark stands right of the one
// before it, so that five deaths read as five crosses.
std::string death_mark(const PlayerDeath& death, const TimeScale& scale, int offset_hours, double& last_x) {
    // last_x carries the previous mark's position across calls. For example, deaths at x 400, 402
    // and 405 are drawn at 400, 413 and 426.
    const double x = std::max(scale.x(death.at_ms), last_x + death_spacing);
    last_x = x;
    const double y = deaths_lane.middle();
    return fmt::format(R"(<g class="death"><title>{} died at {}</title><path d="M{} {}L{} {}M{} {}L{} {}" stroke="{}" )"
                       R"(stroke-width="2.5" stroke-linecap="round"/></g>)",
                       html_escape(death.name), clock_text(death.at_ms + std::int64_t(offset_hours) * 3'600'000, true),
                       number(x - 5), number(y - 5), number(x + 5), number(y + 5), number(x + 5), number(y - 5),
                       number(x - 5), number(y + 5), death_color);
}

std::string held_area(const LogSummary& summary, const TimeScale& scale) {
    const auto marks = summary.size_marks();
    if (marks.empty()) return "";
    // The last mark's byte count is the lane's full height. The floor of 1 keeps a log holding
    // zero bytes from dividing by zero.
    const double most = double(std::max<std::uint64_t>(1, marks.back().bytes));
    const auto y = [&](std::uint64_t bytes) { return held_lane.bottom() - held_lane.height * double(bytes) / most; };
    std::string line;
    // Starting at -1 means the first mark is always drawn.
    double last_x = -1;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const double x = scale.x(marks[i].at_ms);
        // One point a pixel is all the eye takes; the last one always counts.
        if (i + 1 < marks.size() && x - last_x < 1) continue;
        line += fmt::format("{}{} {}", line.empty() ? "M" : "L", number(x), number(y(marks[i].bytes)));
        last_x = x;
    }
    // The filled shape closes the line down to the lane's bottom at last_x and back to the first
    // mark's x.
    const double first_x = scale.x(marks.front().at_ms);
    const std::string held = byte_size_text(summary.bytes());
    return fmt::format(
        R"(<g class="held"><title>{0} held, up to the line of {1}</title>)"
        R"(<path d="{2}L{3} {4}L{5} {4}Z" fill="#bbdefb" stroke="none"/><path d="{2}" fill="none" stroke="#1565c0" )"
        R"(stroke-width="2"/><text x="{6}" y="{7}" text-anchor="end" fill="#0d2a4d">{0} held</text></g>)",
        held, summary.last_time() ? clock_text(summary.last_time()->local_ms(), true) : "", line, number(last_x),
        number(held_lane.bottom()), number(first_x), number(last_x - 6), number(held_lane.bottom() - 6));
}

}  // namespace

std::string session_picture_svg(const LogSummary& summary) {
    // Without both a first and a last readable stamp there is no time axis, so there is no
    // picture.
    if (!summary.first_time() || !summary.last_time()) return "";
    const std::int64_t last = summary.last_time()->utc_ms;
    const TimeScale scale(summary.first_time()->utc_ms, last);
    // The player's clock is taken from the offset of the last stamp and applied to every tick and
    // death label.
    const int offset = summary.last_time()->offset_hours;

    std::string keys;
    for (const auto& key : summary.keys()) keys += key_band(key, scale, last);
    std::string pulls;
    for (const auto& fight : summary.bosses()) pulls += pull_bar(fight, scale, last);
    std::string deaths;
    // Starting one spacing left of x 0 means the first death stands at its own time.
    double last_death_x = -death_spacing;
    for (const auto& death : summary.deaths()) deaths += death_mark(death, scale, offset, last_death_x);

    // The same sentence serves as the picture's accessible label and as its title.
    const std::string described = fmt::format(
        "The log from {} to {}: {} keys, {} boss pulls, {} deaths, {} held",
        clock_text(summary.first_time()->local_ms()), clock_text(summary.last_time()->local_ms()),
        summary.keys().size(), summary.bosses().size(), summary.deaths().size(), byte_size_text(summary.bytes()));
    // Drawing order sets what paints over what: background, key bands with their strips, axis,
    // lane names, held area, pulls and then deaths on top.
    return fmt::format(
        R"(<svg class="night" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {0} {1}" width="100%" role="img" )"
        R"(aria-label="{2}" font-family="sans-serif" font-size="12"><title>{2}</title>)"
        R"(<rect x="0" y="0" width="{0}" height="{1}" fill="#fafafa"/>{3}{4}{5}{6}{7}{8}{9}{10}{11}</svg>)",
        number(width), number(height), described, keys, axis(scale, offset), lane_name(keys_lane, "Keys"),
        lane_name(pulls_lane, "Boss pulls"),
        lane_name(deaths_lane, fmt::format("Deaths ({})", summary.deaths().size())), lane_name(held_lane, "Bytes held"),
        held_area(summary, scale), pulls, deaths);
}

}  // namespace corvane::devserver
