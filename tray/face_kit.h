// What the tray's start-up needs from the face it is built with. Two builds
// share main.cpp: corvane-tray, whose face talks to the desktop's panel over
// D-Bus with no toolkit in the process, and corvane-tray-gtk, the GTK and
// AppIndicator face, which corvane-tray becomes where no panel takes a
// StatusNotifierItem (its icon then falls back to the X tray).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/app/dialog_request.h"
#include "agent/app/tray_face.h"
#include "agent/app/tray_pictures.h"

namespace corvane {

// A face with the loop it runs in. Every face shows its boxes and choosers
// through run_dialog, opens things with the system's opener and times its
// wake-ups with a GLib timeout on the main loop.
class KitFace : public TrayFace {
public:
    explicit KitFace(std::function<void()> on_timer);
    ~KitFace() override;

    // Runs the main loop until end_loop.
    virtual void run_loop() = 0;

    Result<bool> message_box(const std::string& title, const BoxText& text,
                             const std::optional<Buttons>& buttons) final;
    Result<std::optional<std::filesystem::path>> pick_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start) final;
    Result<std::vector<std::filesystem::path>> pick_files(const std::string& title, const std::string& filter_name,
                                                          const std::vector<std::string>& extensions,
                                                          const std::optional<std::filesystem::path>& start) final;
    Result<std::optional<std::filesystem::path>> pick_save_file(
        const std::string& title, const std::string& proposed, const std::string& filter_name,
        const std::string& extension, const std::optional<std::filesystem::path>& start) final;
    Status open(const std::string& address_or_path) final;
    Status show_in_folder(const std::filesystem::path& file) final;
    void wake_at(std::optional<Instant> when) final;

protected:
    // Shows one box or chooser and waits, in a nested loop, for the answer.
    virtual Result<DialogAnswer> run_dialog(const DialogRequest& request) = 0;

private:
    static int timer_fired(void* face);  // GLib's source function
    std::function<void()> on_timer_;
    unsigned timer_ = 0;
};

struct KitStart {
    // The program as started at login, when it isn't this very file.
    std::optional<std::filesystem::path> program;
    // Said in the log once it is open.
    std::optional<std::string> note;
};

struct FaceSetup {
    std::filesystem::path icon_folder;  // the four pictures as corvane-normal.png and so on
    const std::vector<TrayPicture>* pictures = nullptr;
    std::function<void(const std::string& id)> on_pick;  // the text id of every item picked
    std::function<void()> on_timer;                      // the time set by wake_at came
    std::function<void(const std::string& line)> log;    // what the desktop did with the icon
};

namespace face_kit {

// Runs first, with the program's arguments. corvane-tray replaces itself here
// with corvane-tray-gtk when no panel takes its icon.
KitStart begin(int argc, char** argv);
// Before the face is made; false when there is nothing to show an icon on.
bool open_display();
// A plain box before the loop runs (already running, can't start); false
// when it can't be shown.
bool start_box(const BoxText& text);
std::unique_ptr<KitFace> make_face(FaceSetup setup);

}  // namespace face_kit
}  // namespace corvane
