// What the tray icon shows, as one value: the menu's entries, the tooltip and
// which of the four pictures. Computed from the service's last status and the
// few facts the tray keeps itself; a front end only draws it. Pure: no
// toolkit, no clock, no files; any thread, though the tray uses it on its UI
// thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/app/settings_window.h"
#include "agent/autostart/start_at_login.h"
#include "agent/service/service_status.h"
#include "agent/update/update_view.h"

namespace corvane {

// The command behind a menu item, in the order of their text ids.
enum class MenuAction {
    SignIn,
    OpenApproval,
    CancelSignIn,
    ToggleUpload,
    OpenLiveSession,
    ChangeFolder,
    FindAutomatically,
    LookAgain,
    InstallAddon,
    ToggleArchive,
    ToggleSetupCheck,
    StartAtLogin,
    ShowLogFile,
    SaveLogs,
    SignOut,
    Settings,
    UploadLogs,
    GetWebView2,
    InstallUpdate,
    ToggleAutoUpdate,
    CheckForUpdates,
    Quit,
};
inline constexpr std::size_t menu_action_count = 22;

// The text id a built item carries and the toolkit hands back when it is picked.
std::string_view menu_action_id(MenuAction action);
// Nothing for an id that isn't one of the 22.
std::optional<MenuAction> menu_action_from_id(std::string_view id);

struct MenuEntry {
    enum class Kind { Label, Action, Check, Separator, Submenu };
    Kind kind = Kind::Label;
    std::string text;
    bool enabled = false;  // Action; a Check is always enabled, a Label never
    bool checked = false;  // Check
    std::optional<MenuAction> action;  // Action and Check
    std::vector<MenuEntry> entries;    // Submenu

    bool operator==(const MenuEntry&) const = default;

    // Whether the player can pick it: a check or a submenu always, an action when enabled.
    bool clickable() const;

    static MenuEntry label(std::string text);
    static MenuEntry action_item(std::string text, bool enabled, MenuAction action);
    static MenuEntry check(std::string text, bool checked, MenuAction action);
    static MenuEntry separator();
    static MenuEntry submenu(std::string text, std::vector<MenuEntry> entries);
};

// Same length and, position by position, the same kind, the same action for
// actions and checks, and submenus of the same shape: such a menu is updated
// in place instead of rebuilt.
bool same_shape(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b);

enum class TrayIconKind { Normal, Active, Paused, Attention };
inline constexpr std::size_t tray_icon_kind_count = 4;

struct MenuModel {
    std::vector<MenuEntry> entries;
    std::string tooltip;
    TrayIconKind icon = TrayIconKind::Normal;
    bool operator==(const MenuModel&) const = default;
};

struct TrayInputs {
    std::string version;
    LoginEntryView login;
    UpdateView update;
    bool recent_activity = false;  // the live upload moved less than 30 s ago
    SettingsAvailability settings = SettingsAvailability::NoWindow;
    bool settings_in_browser = false;  // the window is a page in the player's browser
    bool settings_open = false;
};

inline constexpr std::size_t menu_text_limit = 64;
inline constexpr std::size_t tooltip_limit = 120;
inline constexpr std::size_t menu_path_limit = 48;

// At most limit characters (code points): a longer text keeps its first
// limit - 1 and ends in "…". Invalid UTF-8 is replaced first.
std::string cut_text(std::string_view text, std::size_t limit);
// A path shown in at most limit characters: whole when it fits, else its
// first part, "…" and as many of its last parts as fit, else its two ends.
std::string shorten_path(std::string_view path, std::size_t limit = menu_path_limit);

// The menu until the first status: "Starting…" and "Quit Corvane".
MenuModel starting_model();
// Once the service has gone: the player can only quit and reopen.
MenuModel service_gone_model(const TrayInputs& inputs);
MenuModel build_menu_model(const ServiceStatus& status, const TrayInputs& inputs);

// The text the menu gives a status problem ("Can't reach Corvane. Retrying", ...).
std::string problem_text(const Problem& problem);

}  // namespace corvane
