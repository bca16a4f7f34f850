/*
 * Connects the Updater to the tray. create builds the Updater with seams that reach back into the
 * tray's Controls, and attach hands those Controls over and starts it. The UpdateHook calls
 * forward to the Updater together with wait facts computed from the current service status and
 * settings window. Reports from the worker are posted to the UI thread and reach the updater only
 * if this object still exists then.
 */
#include "tray/app/tray_update.h"

#include "agent/update/update_view.h"
#include "platform/named_thread.h"

namespace corvane {

std::shared_ptr<TrayUpdate> TrayUpdate::create(UpdaterSetup setup, UpdaterSeams system, std::shared_ptr<UiThread> ui) {
    // Built with new because the constructor is private, which rules out make_shared.
    auto update = std::shared_ptr<TrayUpdate>(new TrayUpdate());
    TrayUpdate* self = update.get();
    std::weak_ptr<TrayUpdate> weak = update;
    // The worker's report holds only a weak pointer, so a task that runs after the last owner let
    // go finds nothing and does nothing.
    system.post = [weak, ui](UpdateReport report) {
        ui->post([weak, report = std::move(report)] {
            // Wait facts are taken when the task runs on the UI thread, not when the worker made
            // the report.
            if (auto update = weak.lock()) update->updater_->on_report(report, update->wait_facts());
        });
    };
    // The rest run inside the updater's own calls, on the UI thread, while it lives.
    system.refresh = [self] { self->controls_.refresh(); };
    system.close_settings = [self] { self->controls_.close_settings(); };
    system.stop_service = [self](Duration limit) { return self->controls_.stop_service(limit); };
    system.start_service = [self] { return self->controls_.start_service(); };
    system.end_program = [self] { self->controls_.end_program(); };
    // host_ is copied before setup is moved into the Updater.
    update->host_ = setup.site.host;
    update->updater_ = std::make_unique<Updater>(std::move(setup), std::move(system));
    return update;
}

void TrayUpdate::attach(Controls controls) {
    controls_ = std::move(controls);
    updater_->at_start();
}

WaitFacts TrayUpdate::wait_facts() const { return wait_facts_of(controls_.status(), controls_.settings_open()); }

UpdateView TrayUpdate::view() const { return update_view(*updater_, wait_facts()); }

void TrayUpdate::install_now(const std::string& reason) { updater_->install(reason); }

// Flips the stored preference rather than any shown state.
void TrayUpdate::toggle_install_automatically() { updater_->set_automatic(!updater_->prefs().automatic, wait_facts()); }

void TrayUpdate::set_install_automatically(bool on) { updater_->set_automatic(on, wait_facts()); }

UpdateFacts TrayUpdate::facts() const {
    return UpdateFacts{updater_->state(), updater_->prefs().automatic, updater_->updated_to(),
                       updater_->ready_line(wait_facts()), host_};
}

void TrayUpdate::check_now() {
    updater_->check_now();
    controls_.refresh();
}

// A status and a timer tick both start any due check and try an automatic install, which the
// updater weighs against the wait facts, an ending loop and an open dialog.
void TrayUpdate::try_installing() {
    updater_->start_due_check();
    updater_->try_automatic_install(wait_facts(), controls_.ending(), controls_.dialog_open());
}

void TrayUpdate::saw_status(const ServiceStatus&) { try_installing(); }

void TrayUpdate::tick() { try_installing(); }

Status start_update_worker(std::function<void()> work) {
    auto started = platform::start_named_thread("corvane-update", std::move(work));
    if (!started) return fail(std::move(started.error()));
    // Detached: the thread runs on after this call and is never joined.
    started->detach();
    return {};
}

}  // namespace corvane
