// corvane-tray-dialog: one box or file chooser for corvane-tray, which has no
// toolkit of its own. Reads the request (JSON) from standard input, shows it,
// writes the answer (JSON) to standard output and exits 0; any other ending
// is an error to the tray, never an answer.
#include <gtk/gtk.h>

#include <iostream>
#include <iterator>
#include <string>

#include "agent/app/dialog_request.h"
#include "tray/gtk/gtk_dialogs.h"

int main(int argc, char** argv) {
    using namespace corvane;
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    auto request = parse_dialog_request(input);
    if (!request) {
        std::cerr << "corvane-tray-dialog: " << request.error().text << "\n";
        return 2;
    }
    // Nothing here draws with OpenGL: without this GDK loads the GL driver.
    g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << "corvane-tray-dialog: there is no display to show the box on\n";
        return 3;
    }
    std::cout << dialog_answer_json(show_gtk_dialog(*request)) << std::flush;
    return std::cout ? 0 : 4;
}
