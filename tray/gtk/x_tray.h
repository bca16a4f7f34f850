// Whether an X tray (a system tray manager, as an older panel has) runs on
// the default display's screen: its manager owns the screen's
// _NET_SYSTEM_TRAY_S selection. False on a display that isn't X11. Apart
// from the rest of the face, as Xlib's headers define words (Status, None)
// the program's own types use. Main thread only.
#pragma once

namespace corvane {

bool x_tray_present();

}  // namespace corvane
