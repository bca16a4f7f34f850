// The text of a GLib error, for the faces' log lines and error values.
#pragma once

#include <glib.h>

#include <string>

namespace corvane {

// The error's message; the error is freed.
std::string take_error_text(GError* error);

}  // namespace corvane
