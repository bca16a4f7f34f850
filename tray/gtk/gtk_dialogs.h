// Boxes and file choosers on GTK 3: message dialogs and native choosers
// (GtkFileChooserNative, so the desktop portal is used where present). Shown
// by the GTK face itself and by the dialog program. Needs gtk_init; each call
// runs a nested loop until the player answers.
#pragma once

#include "agent/app/dialog_request.h"

namespace corvane {

DialogAnswer show_gtk_dialog(const DialogRequest& request);

}  // namespace corvane
