// What the tray's logic asks of a toolkit: an icon with a menu, message
// boxes, pickers, the system's opener, and ending the loop. One
// implementation per toolkit (GTK on Linux); every call comes from the UI
// thread, and each may run a nested loop while a dialog is open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/app/dialog_texts.h"
#include "agent/app/menu_model.h"
#include "agent/base/result.h"

namespace corvane {

class TrayFace {
public:
    virtual ~TrayFace() = default;

    // Puts the icon on screen with this picture, tooltip and menu.
    virtual Status show_icon(const MenuModel& model) = 0;
    // The entries have the shape of the ones shown: texts, ticks and enabled
    // states change in place, so an open menu stays open.
    virtual void update_menu(const std::vector<MenuEntry>& entries) = 0;
    virtual void replace_menu(const std::vector<MenuEntry>& entries) = 0;
    virtual Status set_picture(TrayIconKind kind) = 0;
    virtual void set_tooltip(const std::string& tooltip) = 0;
    virtual void remove_icon() = 0;
    // Whether something on this desktop shows the icon now (a panel, a tray).
    // Asked at start and when Corvane is started again; a face that can't
    // tell says true.
    virtual bool icon_can_show() { return true; }

    // A modal box; with an agree button ("Install") and a cancel button, true
    // when the player agreed. A plain box has one OK button and gives false.
    // The error: the box couldn't be shown at all (the player saw nothing).
    struct Buttons {
        std::string agree;
        std::string cancel;
    };
    virtual Result<bool> message_box(const std::string& title, const BoxText& text, const std::optional<Buttons>& buttons) = 0;
    // Nothing when the player cancelled; the error when no chooser could be
    // shown.
    virtual Result<std::optional<std::filesystem::path>> pick_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start) = 0;
    // Several files of the given extensions; none when the player cancelled.
    virtual Result<std::vector<std::filesystem::path>> pick_files(const std::string& title,
                                                                  const std::string& filter_name,
                                                                  const std::vector<std::string>& extensions,
                                                                  const std::optional<std::filesystem::path>& start) = 0;
    virtual Result<std::optional<std::filesystem::path>> pick_save_file(
        const std::string& title, const std::string& proposed, const std::string& filter_name,
        const std::string& extension, const std::optional<std::filesystem::path>& start) = 0;
    // Opens a web address, a file or a folder with the system's handler.
    virtual Status open(const std::string& address_or_path) = 0;
    // Shows the file selected in its folder.
    virtual Status show_in_folder(const std::filesystem::path& file) = 0;

    // Wakes the loop at this moment (replacing an earlier one), or never.
    virtual void wake_at(std::optional<Instant> when) = 0;
    virtual void end_loop() = 0;
};

}  // namespace corvane
