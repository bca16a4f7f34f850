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
    bool icon_can_show() override;
    void end_loop() override;
    void run_loop() override;

    struct State;

protected:
    Result<DialogAnswer> run_dialog(const DialogRequest& request) override;

private:
    std::unique_ptr<State> state_;
    bool ended_ = false;
};

}  // namespace corvane
