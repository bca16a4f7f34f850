// The tray's face on GTK 3: an AppIndicator (a StatusNotifierItem with its
// menu over D-Bus, or an XEmbed icon where no watcher runs), GTK message
// boxes and native file choosers, the GLib loop's timer and its end. Lives on
// the main thread, which runs gtk_main; nothing here is called from another.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray/app/tray_face.h"

namespace corvane {

class GtkFace final : public TrayFace {
public:
    // icon_folder holds the four pictures as corvane-normal.png and so on;
    // on_pick gets the text id of every item the player picks; on_timer runs
    // when the time set by wake_at comes.
    GtkFace(std::filesystem::path icon_folder, std::function<void(const std::string& id)> on_pick,
            std::function<void()> on_timer);
    ~GtkFace() override;

    Status show_icon(const MenuModel& model) override;
    void update_menu(const std::vector<MenuEntry>& entries) override;
    void replace_menu(const std::vector<MenuEntry>& entries) override;
    Status set_picture(TrayIconKind kind) override;
    void set_tooltip(const std::string& tooltip) override;
    void remove_icon() override;
    bool message_box(const std::string& title, const BoxText& text, const std::optional<Buttons>& buttons) override;
    std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                     const std::optional<std::filesystem::path>& start) override;
    std::vector<std::filesystem::path> pick_files(const std::string& title, const std::string& filter_name,
                                                  const std::vector<std::string>& extensions,
                                                  const std::optional<std::filesystem::path>& start) override;
    std::optional<std::filesystem::path> pick_save_file(const std::string& title, const std::string& proposed,
                                                        const std::string& filter_name, const std::string& extension,
                                                        const std::optional<std::filesystem::path>& start) override;
    Status open(const std::string& address_or_path) override;
    Status show_in_folder(const std::filesystem::path& file) override;
    void wake_at(std::optional<Instant> when) override;
    void end_loop() override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A message box before the loop runs (already running, can't start); false
// when there is no display to show it on.
bool show_start_box(const std::string& text, bool error);

}  // namespace corvane
