// The tray's face on GTK 3, for desktops whose panel takes no
// StatusNotifierItem: an AppIndicator (which falls back to an XEmbed icon
// where no watcher runs), GTK message boxes and native file choosers, the
// GLib loop's timer and its end. Lives on the main thread, which runs
// gtk_main; nothing here is called from another.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray/face_kit.h"

namespace corvane {

class GtkFace final : public KitFace {
public:
    explicit GtkFace(FaceSetup setup);
    ~GtkFace() override;

    Status show_icon(const MenuModel& model) override;
    void update_menu(const std::vector<MenuEntry>& entries) override;
    void replace_menu(const std::vector<MenuEntry>& entries) override;
    Status set_picture(TrayIconKind kind) override;
    void set_tooltip(const std::string& tooltip) override;
    void remove_icon() override;
    Result<bool> message_box(const std::string& title, const BoxText& text,
                             const std::optional<Buttons>& buttons) override;
    Result<std::optional<std::filesystem::path>> pick_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start) override;
    Result<std::vector<std::filesystem::path>> pick_files(const std::string& title, const std::string& filter_name,
                                                          const std::vector<std::string>& extensions,
                                                          const std::optional<std::filesystem::path>& start) override;
    Result<std::optional<std::filesystem::path>> pick_save_file(
        const std::string& title, const std::string& proposed, const std::string& filter_name,
        const std::string& extension, const std::optional<std::filesystem::path>& start) override;
    Status open(const std::string& address_or_path) override;
    Status show_in_folder(const std::filesystem::path& file) override;
    void wake_at(std::optional<Instant> when) override;
    void end_loop() override;
    void run_loop() override;

    struct State;

private:
    std::unique_ptr<State> state_;
    bool ended_ = false;
};

}  // namespace corvane
