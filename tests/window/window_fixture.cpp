/*
 * Flattens a Section into plain strings so tests can compare what a section says and offers
 * without matching its whole structure. texts_of gathers the section's own lines, then each
 * block's text in block order. buttons_of gathers button labels from button blocks first and then
 * the section's own row, marking disabled ones with " (off)".
 */
#include "tests/window/window_fixture.h"

#include "agent/base/overloaded.h"

namespace corvane::testing {

std::vector<std::string> texts_of(const Section& section) {
    std::vector<std::string> texts;
    for (const auto& line : section.lines) texts.push_back(line.text);
    for (const auto& block : section.blocks) {
        // Block kinds not named here, button blocks among them, add no text.
        std::visit(Overloaded{
                       [&](const block::Lines& b) {
                           for (const auto& line : b.lines) texts.push_back(line.text);
                       },
                       [&](const block::Status& b) {
                           for (const auto& line : b.lines) texts.push_back(line.text);
                       },
                       [&](const block::Checklist& b) {
                           // A checklist's empty text is added only when it has no items and that
                           // text is set.
                           if (b.items.empty() && b.empty) texts.push_back(*b.empty);
                           // Label and detail are joined with " | ", so a test can match both in
                           // one string.
                           for (const auto& item : b.items) texts.push_back(item.label + " | " + item.detail);
                       },
                       [&](const block::Progress& b) {
                           for (const auto& row : b.rows) texts.push_back(row.label + " | " + row.detail);
                       },
                       [](const auto&) {},
                   },
                   block);
    }
    return texts;
}

std::vector<std::string> buttons_of(const Section& section) {
    std::vector<std::string> labels;
    const auto add = [&](const Button& button) { labels.push_back(button.label + (button.enabled ? "" : " (off)")); };
    // Button blocks come before the section's own row, and tests depend on that order.
    for (const auto& block : section.blocks) {
        if (const auto* buttons = std::get_if<block::Buttons>(&block)) {
            for (const auto& button : buttons->buttons) add(button);
        }
    }
    for (const auto& button : section.buttons) add(button);
    return labels;
}

}  // namespace corvane::testing
