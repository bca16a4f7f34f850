/*
 * Turns the updater's state and prefs, plus the facts a ready update waits on, into what the menu
 * and the settings window show. wait_facts_of condenses the service status, update_view maps each
 * update state to a menu stage, and update_facts_of copies the updater's facts for the settings
 * window.
 */
#include "agent/update/update_view.h"

#include "agent/base/overloaded.h"

namespace corvane {

WaitFacts wait_facts_of(const ServiceStatus* status, bool settings_open) {
    bool older_logs_running = false;
    if (status) {
        const auto& older = status->older_logs;
        // Either another uploader of older logs or this service's own run in a running status
        // counts; with no status yet, neither does.
        older_logs_running = older.another_running || (older.run && is_running(older.run->status));
    }
    return WaitFacts{status, older_logs_running, settings_open};
}

UpdateView update_view(const Updater& updater, const WaitFacts& facts) {
    UpdateView view;
    // Only Off makes the self-update unavailable; a failed check still leaves it available.
    view.can_update = !std::holds_alternative<update_state::Off>(updater.state());
    view.updated_to = updater.updated_to();
    view.install_automatically = updater.prefs().automatic;
    // Any state without its own branch here, such as UpToDate, Failed or Off, falls to the last,
    // empty branch and stays Idle with no version.
    std::visit(Overloaded{
                   [&](const update_state::Checking&) { view.stage = UpdateView::Stage::Busy; },
                   [&](const update_state::Downloading& downloading) {
                       view.stage = UpdateView::Stage::Busy;
                       view.version = downloading.version;
                   },
                   [&](const update_state::Ready& ready) {
                       view.stage = UpdateView::Stage::Ready;
                       view.version = ready.update->version;
                       // True only when a failed version is saved and it is exactly this ready
                       // one.
                       view.failed_last_time = updater.prefs().failed == ready.update->version;
                       if (const auto reason = updater.waiting_for(facts)) {
                           view.waits_for = std::string(wait_reason_text(*reason));
                       }
                   },
                   [&](const update_state::Installing& installing) {
                       view.stage = UpdateView::Stage::Installing;
                       view.version = installing.version;
                   },
                   [](const auto&) {},
               },
               updater.state());
    return view;
}

UpdateFacts update_facts_of(const Updater& updater, const WaitFacts& facts) {
    return UpdateFacts{updater.state(), updater.prefs().automatic, updater.updated_to(), updater.ready_line(facts),
                       updater.host()};
}

}  // namespace corvane
