// The tray's popup menu as the system keeps it: one HMENU built from the
// menu model's entries, each picked item carrying its action as its command
// id, and texts, ticks and enabled states changed in place on the same
// handles so that an open menu stays open. Owns its HMENU (and the
// submenus under it); used on the UI thread only. The system's calls don't
// fail here but for want of memory, which leaves an item unchanged.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "agent/app/menu_model.h"

namespace corvane {

// The command id an item of this action carries in WM_COMMAND (never 0,
// which a menu gives items without one), and back.
UINT menu_command_id(MenuAction action);
std::optional<MenuAction> menu_action_of_command(UINT id);

// A text as a menu shows it: "&" marks the next letter as the item's key,
// so each is doubled to show itself.
std::wstring menu_item_text(const std::string& text);

class PopupMenu {
public:
    explicit PopupMenu(const std::vector<MenuEntry>& entries);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    HMENU handle() const { return root_; }
    // The entries have the shape of those the menu was built from.
    void update(const std::vector<MenuEntry>& entries);

private:
    struct Place {
        HMENU menu;
        UINT position;
    };
    HMENU build(const std::vector<MenuEntry>& entries);
    void set(const Place& place, const MenuEntry& entry);
    void update(const std::vector<MenuEntry>& entries, std::size_t& at);

    HMENU root_ = nullptr;
    // Where each entry's item is, in the order of the entries, a submenu's
    // items after its own: the order update walks.
    std::vector<Place> places_;
};

}  // namespace corvane
