// corvane-tray's face: the StatusNotifierItem, where a panel takes one;
// otherwise the GTK build beside this program, whose AppIndicator falls back
// to the X tray.
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"
#include "tray/face_kit.h"
#include "tray/sni/dialog_child.h"
#include "tray/sni/sni_face.h"

namespace corvane::face_kit {

namespace {

std::filesystem::path beside_this_program(const char* name) {
    // When the executable's own path is unknown, the bare name is used instead.
    auto self = platform::executable_path();
    return self ? self->parent_path() / name : std::filesystem::path(name);
}

}  // namespace

KitStart begin(int, char**) {
    // With a watcher on the bus, an empty `KitStart` lets this process go on with `SniFace`.
    if (status_notifier_watcher_runs()) return {};
    auto self = platform::executable_path();
    const auto gtk_build = beside_this_program("corvane-tray-gtk");
    if (self) {
        const std::string started_as = self->string();
        const char* arguments[] = {gtk_build.c_str(), "--started-as", started_as.c_str(), nullptr};
        // On success `execv` never returns: the GTK build replaces this process and learns through
        // `--started-as` which program it was started as.
        execv(gtk_build.c_str(), const_cast<char* const*>(arguments));
    }
    // Reached only when the GTK build could not replace this process; the note carries either
    // `execv`'s errno or the reason the executable path is unknown.
    KitStart start;
    start.note = fmt::format("no panel takes a StatusNotifierItem and {} can't start ({}): the icon shows once one does",
                             gtk_build.filename().string(), self ? std::strerror(errno) : self.error().text);
    return start;
}

// This face needs no display connection in its own process.
bool open_display() { return true; }

bool start_box(const BoxText& text) {
    // Runs the box in a one-off child and waits for it; true only when the program exited cleanly
    // with a readable answer.
    return DialogChild(beside_this_program("corvane-tray-dialog")).run(plain_box(text)).ok();
}

std::unique_ptr<KitFace> make_face(FaceSetup setup) {
    // Dialogs for the face go to the dialog program that sits next to this executable.
    return std::make_unique<SniFace>(std::move(setup), beside_this_program("corvane-tray-dialog"));
}

}  // namespace corvane::face_kit
