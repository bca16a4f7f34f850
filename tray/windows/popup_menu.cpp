/*
 * Turns the menu model's entries into a system popup menu, then rewrites each item's text and
 * state in place. build walks the entries depth first, inserting one item per entry and recording
 * its menu handle and position in places_. update walks new entries in that same order with one
 * running index, so the Nth entry lands on the Nth recorded place. Command ids are the action's
 * number plus a fixed base, and menu_item_text escapes ampersands for both paths.
 */
#include "tray/windows/popup_menu.h"

#include "platform/windows/wide_text.h"

namespace corvane {

namespace {

// The base keeps every action's id above 0, the id an item without an action gets: action 3
// becomes 0x103.
constexpr UINT first_command_id = 0x100;

// The text and state of an item as the entry has them; text holds the text
// the item points at. A separator has neither.
void describe(MENUITEMINFOW& item, const MenuEntry& entry, std::wstring& text) {
    // A separator keeps only its type and id, so neither build nor set gives it text or state.
    if (entry.kind == MenuEntry::Kind::Separator) return;
    text = menu_item_text(entry.text);
    item.fMask |= MIIM_STRING | MIIM_STATE;
    item.dwTypeData = text.data();
    // Only a check entry can show a tick; a checked flag on any other kind still gives
    // MFS_UNCHECKED.
    item.fState = (entry.clickable() ? MFS_ENABLED : MFS_DISABLED) |
                  (entry.kind == MenuEntry::Kind::Check && entry.checked ? MFS_CHECKED : MFS_UNCHECKED);
}

}  // namespace

UINT menu_command_id(MenuAction action) { return first_command_id + static_cast<UINT>(action); }

std::optional<MenuAction> menu_action_of_command(UINT id) {
    // Ids outside [0x100, 0x100 + menu_action_count) belong to no action, such as 0 for an item
    // without one.
    if (id < first_command_id || id >= first_command_id + menu_action_count) return std::nullopt;
    return static_cast<MenuAction>(id - first_command_id);
}

std::wstring menu_item_text(const std::string& text) {
    std::wstring shown;
    for (wchar_t unit : platform::wide_text(text)) {
        shown += unit;
        // "A&B" becomes "A&&B"; other UTF-16 units are copied one by one, so a surrogate pair
        // passes through whole.
        if (unit == L'&') shown += L'&';
    }
    return shown;
}

PopupMenu::PopupMenu(const std::vector<MenuEntry>& entries) { root_ = build(entries); }

PopupMenu::~PopupMenu() {
    // Destroying a menu destroys the submenus it holds.
    if (root_) DestroyMenu(root_);
}

HMENU PopupMenu::build(const std::vector<MenuEntry>& entries) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    UINT position = 0;
    for (const auto& entry : entries) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE | MIIM_ID;
        item.fType = entry.kind == MenuEntry::Kind::Separator ? MFT_SEPARATOR : MFT_STRING;
        item.wID = entry.action ? menu_command_id(*entry.action) : 0;
        // An item is made with its text: one made without is a separator for good.
        std::wstring text;
        describe(item, entry, text);
        // The place is recorded before recursing into a submenu, so a submenu's own place comes
        // before its items' places, the order update follows.
        places_.push_back({menu, position});
        if (entry.kind == MenuEntry::Kind::Submenu) {
            item.fMask |= MIIM_SUBMENU;
            item.hSubMenu = build(entry.entries);
        }
        InsertMenuItemW(menu, position, TRUE, &item);
        ++position;
    }
    return menu;
}

void PopupMenu::set(const Place& place, const MenuEntry& entry) {
    if (entry.kind == MenuEntry::Kind::Separator) return;
    std::wstring text;
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    describe(item, entry, text);
    SetMenuItemInfoW(place.menu, place.position, TRUE, &item);
}

void PopupMenu::update(const std::vector<MenuEntry>& entries) {
    std::size_t at = 0;
    update(entries, at);
}

// at is shared by every level of the recursion; once it passes the last recorded place, the
// remaining entries are ignored.
void PopupMenu::update(const std::vector<MenuEntry>& entries, std::size_t& at) {
    for (const auto& entry : entries) {
        if (at >= places_.size()) return;
        set(places_[at++], entry);
        if (entry.kind == MenuEntry::Kind::Submenu) update(entry.entries, at);
    }
}

}  // namespace corvane
