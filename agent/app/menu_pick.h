// A menu pick on its way from a face's menu to the tray's loop, the same for
// every face: a command that opens a dialog is dropped while one is open
// (the menu may be picked from inside a dialog's nested loop), any other
// reaches the TrayApp on the UI thread, later, never in the menu's own
// call. Callable from any thread; an app that has gone takes nothing.
#pragma once

#include <memory>
#include <string>

#include "agent/app/tray_app.h"
#include "agent/service/ui_hop.h"

namespace corvane {

void pick_menu_entry(const std::weak_ptr<TrayApp>& app, UiThread& ui, const std::string& id);

}  // namespace corvane
