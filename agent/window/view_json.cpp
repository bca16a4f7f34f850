/*
 * Turns a View into the JSON text the page reads, building nlohmann-style Json objects field by
 * field. view_json walks the view's fields in turn and hands lines, buttons and each block kind to
 * the helpers above it. Each block gets a "type" word that names its kind. An absent notice,
 * checklist empty text or progress permille becomes JSON null, so those keys are always present.
 * The final text comes from json_wire_text.
 */
#include <array>
#include <nlohmann/json.hpp>

#include "agent/base/json_text.h"
#include "agent/base/overloaded.h"
#include "agent/window/view.h"

namespace corvane {

namespace {

// The words follow the order of Tone's enumerators (Plain, Muted, Good, Warn, Bad), because the
// tone's underlying value is used as the index. The array's size and order must change with the
// enum.
const char* tone_word(Tone tone) {
    constexpr std::array<const char*, 5> words{"plain", "muted", "good", "warn", "bad"};
    return words[static_cast<std::size_t>(tone)];
}

Json line_json(const Line& line) {
    Json json = Json::object();
    json["text"] = line.text;
    json["tone"] = tone_word(line.tone);
    json["mono"] = line.mono;
    return json;
}

Json lines_json(const std::vector<Line>& lines) {
    Json json = Json::array();
    for (const auto& line : lines) json.push_back(line_json(line));
    return json;
}

Json button_json(const Button& button) {
    Json json = Json::object();
    json["label"] = button.label;
    // Each control's Message goes out as the value message_value gives for it, beside the
    // control's label and flags.
    json["message"] = message_value(button.message);
    json["primary"] = button.primary;
    json["enabled"] = button.enabled;
    return json;
}

Json buttons_json(const std::vector<Button>& buttons) {
    Json json = Json::array();
    for (const auto& button : buttons) json.push_back(button_json(button));
    return json;
}

Json block_json(const Block& block) {
    Json json = Json::object();
    std::visit(Overloaded{
                   [&](const block::Lines& b) {
                       json["type"] = "lines";
                       json["lines"] = lines_json(b.lines);
                   },
                   [&](const block::Status& b) {
                       json["type"] = "status";
                       json["lines"] = lines_json(b.lines);
                   },
                   [&](const block::Buttons& b) {
                       json["type"] = "buttons";
                       json["buttons"] = buttons_json(b.buttons);
                   },
                   [&](const block::Checklist& b) {
                       json["type"] = "checklist";
                       Json items = Json::array();
                       for (const auto& item : b.items) {
                           Json entry = Json::object();
                           entry["label"] = item.label;
                           entry["detail"] = item.detail;
                           entry["checked"] = item.checked;
                           entry["enabled"] = item.enabled;
                           entry["message"] = message_value(item.message);
                           items.push_back(std::move(entry));
                       }
                       json["items"] = std::move(items);
                       // An absent empty text is written as null, not left out, so the page always
                       // finds the key.
                       json["empty"] = b.empty ? Json(*b.empty) : Json(nullptr);
                   },
                   [&](const block::Choice& b) {
                       json["type"] = "choice";
                       json["label"] = b.label;
                       Json options = Json::array();
                       for (const auto& option : b.options) {
                           Json entry = Json::object();
                           entry["label"] = option.label;
                           entry["selected"] = option.selected;
                           entry["enabled"] = option.enabled;
                           entry["message"] = message_value(option.message);
                           options.push_back(std::move(entry));
                       }
                       json["options"] = std::move(options);
                   },
                   [&](const block::Progress& b) {
                       json["type"] = "progress";
                       Json rows = Json::array();
                       for (const auto& row : b.rows) {
                           Json entry = Json::object();
                           entry["label"] = row.label;
                           entry["detail"] = row.detail;
                           // A null permille tells the page to draw no bar for the row. A present
                           // one is an integer from 0 to 1000.
                           entry["permille"] = row.permille ? Json(*row.permille) : Json(nullptr);
                           entry["tone"] = tone_word(row.tone);
                           rows.push_back(std::move(entry));
                       }
                       json["rows"] = std::move(rows);
                   },
               },
               block);
    return json;
}

}  // namespace

// A linear search that returns the first section whose id matches, or null when none does. The
// pointer refers into sections, so it is only valid while the view is alive and its sections are
// unchanged.
const Section* View::section(std::string_view id) const {
    for (const auto& s : sections) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

std::string view_json(const View& view) {
    Json json = Json::object();
    json["title"] = view.title;
    json["intro"] = view.intro;
    json["notice"] = view.notice ? line_json(*view.notice) : Json(nullptr);
    Json sections = Json::array();
    for (const auto& section : view.sections) {
        Json entry = Json::object();
        entry["id"] = section.id;
        entry["title"] = section.title;
        // Lines and buttons are always written, as arrays that may be empty.
        entry["lines"] = lines_json(section.lines);
        if (!section.blocks.empty()) {
            Json blocks = Json::array();
            for (const auto& block : section.blocks) blocks.push_back(block_json(block));
            entry["blocks"] = std::move(blocks);
        }
        entry["buttons"] = buttons_json(section.buttons);
        sections.push_back(std::move(entry));
    }
    json["sections"] = std::move(sections);
    json["done"] = button_json(view.done);
    json["footer"] = view.footer;
    if (view.scroll_to) {
        Json scroll = Json::object();
        scroll["section"] = view.scroll_to->section;
        scroll["n"] = view.scroll_to->n;
        json["scrollTo"] = std::move(scroll);
    }
    return json_wire_text(json);
}

}  // namespace corvane
