// A menu's entries as lines of text, so a test can compare a whole menu at a
// glance: "label", "[x] check (id)", "action (id)", "(off) action (id)",
// "---", and "Help >" with its entries indented below.
#pragma once

#include <string>
#include <vector>

#include "agent/app/menu_model.h"

namespace corvane::testing {

inline void outline_into(std::vector<std::string>& lines, const std::vector<MenuEntry>& entries, const std::string& indent) {
    for (const auto& entry : entries) {
        const std::string id = entry.action ? " (" + std::string(menu_action_id(*entry.action)) + ")" : "";
        switch (entry.kind) {
            case MenuEntry::Kind::Label: lines.push_back(indent + entry.text); break;
            case MenuEntry::Kind::Action:
                lines.push_back(indent + (entry.enabled ? "" : "(off) ") + entry.text + id);
                break;
            case MenuEntry::Kind::Check:
                lines.push_back(indent + (entry.checked ? "[x] " : "[ ] ") + entry.text + id);
                break;
            case MenuEntry::Kind::Separator: lines.push_back(indent + "---"); break;
            case MenuEntry::Kind::Submenu:
                lines.push_back(indent + entry.text + " >");
                outline_into(lines, entry.entries, indent + "  ");
                break;
        }
    }
}

inline std::vector<std::string> outline(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> lines;
    outline_into(lines, entries, "");
    return lines;
}

}  // namespace corvane::testing
