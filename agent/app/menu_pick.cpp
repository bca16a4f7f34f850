/*
 * Drops a pick the app refuses, otherwise posts it to the UI thread, keeping only a weak pointer.
 */
#include "agent/app/menu_pick.h"

namespace corvane {

void pick_menu_entry(const std::weak_ptr<TrayApp>& app, UiThread& ui, const std::string& id) {
    const auto picked = app.lock();
    if (!picked || picked->menu_dropped(id)) return;
    ui.post([app, id] {
        if (const auto now = app.lock()) now->menu_chosen(id);
    });
}

}  // namespace corvane
