// The settings window's view: a plain tree of texts, lines and controls,
// each control carrying the Message it sends back. Built from scratch for
// every render by build_view() (view_builder.h) and sent to the page as
// compact JSON; the page draws it and decides nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/window/message.h"

namespace corvane {

enum class Tone { Plain, Muted, Good, Warn, Bad };

struct Line {
    std::string text;
    Tone tone = Tone::Plain;
    bool mono = false;
    bool operator==(const Line&) const = default;
};

struct Button {
    std::string label;
    Message message;
    bool primary = false;
    bool enabled = true;
    bool operator==(const Button&) const = default;
};

struct CheckItem {
    std::string label;
    std::string detail;  // empty: none
    bool checked = false;
    bool enabled = true;
    Message message;
    bool operator==(const CheckItem&) const = default;
};

struct ChoiceOption {
    std::string label;
    bool selected = false;
    bool enabled = true;
    Message message;
    bool operator==(const ChoiceOption&) const = default;
};

struct ProgressRow {
    std::string label;
    std::string detail;
    std::optional<std::uint32_t> permille;  // 0 to 1000; none: no bar
    Tone tone = Tone::Plain;
    bool operator==(const ProgressRow&) const = default;
};

namespace block {
struct Lines {
    std::vector<Line> lines;
    bool operator==(const Lines&) const = default;
};
// Lines that screen readers read out when they change.
struct Status {
    std::vector<Line> lines;
    bool operator==(const Status&) const = default;
};
struct Buttons {
    std::vector<Button> buttons;
    bool operator==(const Buttons&) const = default;
};
struct Checklist {
    std::vector<CheckItem> items;
    std::optional<std::string> empty;  // shown when there are no items
    bool operator==(const Checklist&) const = default;
};
struct Choice {
    std::string label;
    std::vector<ChoiceOption> options;
    bool operator==(const Choice&) const = default;
};
struct Progress {
    std::vector<ProgressRow> rows;
    bool operator==(const Progress&) const = default;
};
}  // namespace block

using Block = std::variant<block::Lines, block::Status, block::Buttons, block::Checklist, block::Choice,
                           block::Progress>;

struct Section {
    std::string id;  // the page's element id is "section-" and this
    std::string title;
    std::vector<Line> lines;
    std::vector<Block> blocks;
    std::vector<Button> buttons;
    bool operator==(const Section&) const = default;
};

// A request to bring a section into view; n grows by one per request, so
// the page scrolls once per request however often the view is re-sent.
struct ScrollTo {
    std::string section;
    std::uint32_t n = 0;
    bool operator==(const ScrollTo&) const = default;
};

struct View {
    std::string title;
    std::vector<std::string> intro;
    std::optional<Line> notice;
    std::vector<Section> sections;
    Button done;
    std::string footer;
    std::optional<ScrollTo> scroll_to;
    bool operator==(const View&) const = default;

    const Section* section(std::string_view id) const;
};

// The view as the page reads it: compact JSON, camelCase keys in a fixed
// order, "blocks" and "scrollTo" left out when there are none.
std::string view_json(const View& view);

}  // namespace corvane
