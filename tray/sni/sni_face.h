// The tray's face with no toolkit in the process: a StatusNotifierItem and
// its dbusmenu on the session bus, registered with the desktop's
// StatusNotifierWatcher (again whenever a watcher appears), GLib's main loop,
// and boxes and choosers in the dialog program. Lives on the main thread,
// which runs the loop; nothing here is called from another.
#pragma once

#include <filesystem>
#include <memory>

#include "tray/face_kit.h"

namespace corvane {

class SniFace final : public KitFace {
public:
    SniFace(FaceSetup setup, std::filesystem::path dialog_program);
    ~SniFace() override;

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
};

// Whether a StatusNotifierWatcher runs on the session bus: false with no bus.
bool status_notifier_watcher_runs();

}  // namespace corvane
