// corvane-tray-gtk's face: GTK 3 and AppIndicator. corvane-tray starts this
// build in its own place, naming itself with --started-as, when no panel
// takes a StatusNotifierItem.
#include <gtk/gtk.h>

#include <string_view>

#include "tray/face_kit.h"
#include "tray/gtk/gtk_dialogs.h"
#include "tray/gtk/gtk_face.h"

namespace corvane::face_kit {

KitStart begin(int argc, char** argv) {
    KitStart start;
    if (argc == 3 && std::string_view(argv[1]) == "--started-as") {
        start.program = std::filesystem::path(argv[2]);
        start.note =
            "no panel takes a StatusNotifierItem: corvane-tray-gtk takes over, for the X tray or a panel that comes later";
    }
    return start;
}

bool open_display() {
    // Nothing here draws with OpenGL; without this GDK loads the system's GL
    // driver at start, which on a machine without a GPU (Mesa's LLVM-based
    // renderer) is some 50 MiB of the program's resident memory.
    g_setenv("GDK_GL", "disable", FALSE);
    return gtk_init_check(nullptr, nullptr);
}

bool start_box(const BoxText& text) {
    if (!open_display()) return false;
    show_gtk_dialog(plain_box(text));
    return true;
}

std::unique_ptr<KitFace> make_face(FaceSetup setup) { return std::make_unique<GtkFace>(std::move(setup)); }

}  // namespace corvane::face_kit
