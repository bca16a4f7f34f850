// Keeps every top-level window of this program within the work area of the
// monitor it opens on (the screen less the panels): GTK's file chooser sizes
// itself from the font, or from the size it was last left at, and opens
// 1096x822 on an 800-pixel screen with its Cancel and Choose off the bottom.
// Applies to every window mapped after the call, the choosers that GTK makes
// inside its native dialogs included. Main thread only; a second call does
// nothing more.
#pragma once

namespace corvane {

void fit_windows_to_screen();

}  // namespace corvane
