/*
 * Copies a GLib error's message, then frees the error; the error must be non-null.
 */
#include "tray/glib/glib_error.h"

namespace corvane {

std::string take_error_text(GError* error) {
    std::string text = error->message;
    g_error_free(error);
    return text;
}

}  // namespace corvane
