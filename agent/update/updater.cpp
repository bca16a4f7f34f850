/*
 * Runs the self-update on the owner's loop as a state machine. at_start comes first: it removes
 * leftover installer folders, settles whether the last install took, and arms the first check. A
 * check moves to Checking and hands run_check to a worker, whose reports come back through the
 * owner's ui; on_report moves to Downloading, Ready, UpToDate or Failed. A Ready update goes
 * through install(): it saves the version, stops the service, starts the setup program from a
 * fresh temporary folder and ends the program, or else falls back to Failed and restarts the
 * service.
 */
#include "agent/update/updater.h"

#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "agent/front_end/program_run.h"
#include "platform/files.h"

namespace corvane {

namespace {

// Each try uses a new attempt number and a fresh time, so a taken name isn't tried twice.
constexpr int folder_attempts = 8;

std::string on_off(bool on) { return on ? "on" : "off"; }

// Only the names run_installer() makes, "corvane-update-{time}-{process}-{attempt}":
// the temporary folder is shared, and another program's folder that merely
// begins the same way isn't ours to remove.
bool is_installer_folder_name(std::string_view name) {
    constexpr std::string_view prefix = "corvane-update-";
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    // Example: "corvane-update-123-45-0" leaves "123-45-0". The first two parts end at a dash, the
    // third at the end, and each must be one or more digits, so "corvane-update-123-45",
    // "corvane-update-1--2-3" and "corvane-update-1-2-3x" are all refused.
    for (int part = 0; part < 3; ++part) {
        const auto dash = part < 2 ? name.find('-') : name.size();
        if (dash == std::string_view::npos || dash == 0) return false;
        if (name.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) return false;
        name.remove_prefix(dash == name.size() ? dash : dash + 1);
    }
    return name.empty();
}

// The plain sentence a failed check shows beside its detailed error, used both when a check fails
// and when its worker can't start.
constexpr const char* check_failed_words =
    "Corvane's update server couldn't be reached, or its answer couldn't be used";

// The worker: the check, then the download and its verification, each
// result posted to the owner as it comes.
void run_check(const UpdateSite& site, const std::string& running_version, const TrustedKeys& keys,
               const std::function<void(UpdateReport)>& post) {
    // Runs on the worker thread with its own copies of the site, version and keys, and reaches the
    // updater only through post.
    auto checked = check_for_update(site, running_version, keys);
    if (!checked) return post(update_report::Failed{checked.error().text, check_failed_words});
    const auto* newer = std::get_if<check_outcome::NewerVersion>(&checked.value());
    if (!newer) return post(update_report::NoNewer{});
    // Found is posted before the download, which may take up to its time limit, so the owner can
    // show which version is downloading meanwhile.
    post(update_report::Found{newer->version});
    auto verified = download_and_verify(site, newer->entry, newer->version, keys);
    if (!verified) {
        return post(update_report::Failed{verified.error().text, "the new version couldn't be downloaded, or it "
                                                                 "didn't check out"});
    }
    post(update_report::Verified{std::make_shared<const VerifiedUpdate>(std::move(verified.value()))});
}

}  // namespace

Updater::Updater(UpdaterSetup setup, Mediator& owner)
    : setup_(std::move(setup)), owner_(owner), self_(std::make_shared<Updater*>(this)), state_(update_state::UpToDate{}) {
    // A given off reason wins over the missing key. Either way the updater starts Off, and because
    // can_check accepts only UpToDate and Failed, no check can start from Off.
    if (setup_.off_reason) {
        state_ = update_state::Off{*setup_.off_reason};
    } else if (setup_.keys.empty()) {
        state_ = update_state::Off{no_key_reason};
    }
}

Updater::~Updater() { *self_ = nullptr; }

void Updater::at_start() {
    const bool development_run = setup_.off_reason && *setup_.off_reason == development_run_reason;
    if (!development_run) {
        // What an earlier update left: its setup program's folders. The
        // installer that may still be finishing keeps its open file.
        if (auto temporary = owner_.temporary_folder()) {
            std::error_code error;
            // A folder that can't be listed sets error and leaves the iterator at its end, so the
            // cleanup simply does nothing.
            for (const auto& entry : std::filesystem::directory_iterator(*temporary, error)) {
                std::error_code ignored;
                // Only names is_installer_folder_name accepts, and only real folders: a symlink or
                // plain file with such a name is left alone.
                if (is_installer_folder_name(path_text(entry.path().filename())) && !entry.is_symlink(ignored) &&
                    entry.is_directory(ignored)) {
                    std::filesystem::remove_all(entry.path(), ignored);
                }
            }
        }
    }

    if (auto read = read_prefs(setup_.config)) {
        prefs_ = read.value();
    } else {
        // An unreadable prefs file isn't fatal; the defaults stand, and the save below writes them
        // over it.
        owner_.log(fmt::format("can't read the update settings ({}): the defaults", read.error().text));
        prefs_ = Prefs{};
    }
    // Example: installing "1.4.0" while running "1.4.0" means the update took. Running "1.3.2"
    // means it didn't, so "1.4.0" becomes failed, which try_automatic_install then skips.
    if (prefs_.installing) {
        if (*prefs_.installing == setup_.running_version) {
            owner_.log(fmt::format("updated to Corvane {}", *prefs_.installing));
            updated_to_ = prefs_.installing;
        } else {
            owner_.log(fmt::format("the update to Corvane {} didn't take: this is still {}; it won't install by itself "
                                   "again (Install … now, or a newer version, will)",
                                   *prefs_.installing, setup_.running_version));
            prefs_.failed = prefs_.installing;
        }
        prefs_.installing.reset();
    }
    save_prefs("can't save the update settings: {}");

    if (const auto* off = std::get_if<update_state::Off>(&state_)) {
        owner_.log(fmt::format("updates are off: {}", off->reason));
        return;
    }
    // Only a run that isn't Off arms a check here; otherwise next_check_ stays empty and
    // start_due_check has nothing due.
    next_check_ = setup_.clock->now() + first_check_delay;
    owner_.log(fmt::format("updates are on: the first check is in {} s",
                           std::chrono::duration_cast<std::chrono::seconds>(first_check_delay).count()));
}

bool Updater::can_check() const {
    return std::holds_alternative<update_state::UpToDate>(state_) || std::holds_alternative<update_state::Failed>(state_);
}

void Updater::start_due_check() {
    if (next_check_ && setup_.clock->now() >= *next_check_) check_now();
}

void Updater::check_now() {
    if (can_check()) start_check();
}

void Updater::start_check() {
    state_ = update_state::Checking{};
    // Cleared so that start_due_check can't start another check; the report that ends this check
    // sets the next time, and Found or Verified set none.
    next_check_.reset();
    owner_.log("checking for an update");
    // The reports run on the owner's loop, as does the updater's end, so the
    // weak share tells them whether the updater is still there.
    auto post = [ui = setup_.ui, weak = std::weak_ptr<Updater*>(self_)](UpdateReport report) {
        ui->post([weak, report = std::move(report)] {
            // The updater may be gone by the time this runs: the weak share then fails to lock, or
            // the pointer in it is null, and the report is dropped.
            const auto self = weak.lock();
            if (self && *self) (*self)->on_report(report, (*self)->owner_.wait_facts());
        });
    };
    auto started = owner_.start_worker([site = setup_.site, version = setup_.running_version, keys = setup_.keys,
                                        post] { run_check(site, version, keys, post); });
    if (!started) {
        owner_.log(fmt::format("can't check for an update: {}", started.error().text));
        // A worker that can't start counts as a failed check and is retried after retry_interval.
        state_ = update_state::Failed{started.error().text, check_failed_words};
        next_check_ = setup_.clock->now() + retry_interval;
    }
}

void Updater::on_report(const UpdateReport& report, const WaitFacts& facts) {
    std::visit(Overloaded{
                   [&](const update_report::Found& found) {
                       owner_.log(fmt::format("Corvane {} is out: downloading it", found.version));
                       state_ = update_state::Downloading{found.version};
                   },
                   [&](const update_report::Verified& verified) {
                       owner_.log(fmt::format("Corvane {} downloaded, and its signature checked",
                                              verified.update->version));
                       state_ = update_state::Ready{verified.update};
                   },
                   [&](const update_report::NoNewer&) {
                       owner_.log("no newer version of Corvane");
                       state_ = update_state::UpToDate{setup_.clock->wall()};
                       next_check_ = setup_.clock->now() + check_interval;
                   },
                   [&](const update_report::Failed& failed) {
                       owner_.log(fmt::format("the update check failed: {}; trying again later", failed.error));
                       state_ = update_state::Failed{failed.error, failed.said};
                       next_check_ = setup_.clock->now() + retry_interval;
                   },
               },
               report);
    owner_.refresh();
    try_automatic_install(facts);
}

void Updater::set_automatic(bool on, const WaitFacts& facts) {
    if (std::holds_alternative<update_state::Off>(state_)) return;
    prefs_.automatic = on;
    owner_.log(fmt::format("installing updates automatically turned {}", on_off(on)));
    save_prefs("can't save the update settings: {}");
    owner_.refresh();
    // Turning it on while an update is ready, with nothing to wait for, installs it right away.
    try_automatic_install(facts);
}

std::optional<WaitReason> Updater::waiting_for(const WaitFacts& facts) const {
    if (!std::holds_alternative<update_state::Ready>(state_)) return std::nullopt;
    return wait_reason(facts);
}

std::optional<std::string> Updater::ready_line(const WaitFacts& facts) const {
    const auto* ready = std::get_if<update_state::Ready>(&state_);
    if (!ready) return std::nullopt;
    const std::string& version = ready->update->version;
    // Order matters: a version that didn't take last time is offered for a manual install before
    // the manual, waiting and installing lines apply.
    if (prefs_.failed && *prefs_.failed == version) {
        return fmt::format("Corvane {} didn't install last time: install it now?", version);
    }
    if (!prefs_.automatic) return fmt::format("Corvane {} is ready to install", version);
    if (const auto reason = wait_reason(facts)) {
        return fmt::format("Corvane {} is ready: it installs {}", version, wait_reason_text(*reason));
    }
    return fmt::format("Corvane {} is ready: installing it", version);
}

void Updater::try_automatic_install(const WaitFacts& facts, bool quitting, bool dialog_open) {
    if (quitting || dialog_open || !prefs_.automatic) return;
    const auto* ready = std::get_if<update_state::Ready>(&state_);
    // A version that failed last time never installs by itself; only a direct call to install()
    // retries it.
    if (!ready || (prefs_.failed && *prefs_.failed == ready->update->version)) return;
    if (wait_reason(facts)) return;
    install(installing_automatically);
}

void Updater::wake() {
    start_due_check();
    // owner_.busy() is passed as quitting, so nothing installs by itself while the owner is busy.
    try_automatic_install(owner_.wait_facts(), owner_.busy());
}

void Updater::install(const std::string& reason) {
    const auto* ready = std::get_if<update_state::Ready>(&state_);
    if (!ready) return;
    const std::shared_ptr<const VerifiedUpdate> update = ready->update;
    // The state becomes Installing first, so neither a check nor a second install can start while
    // the service stops.
    state_ = update_state::Installing{update->version};
    owner_.log(fmt::format("installing Corvane {} ({})", update->version, reason));
    // Saved before the installer starts, so the next start can compare it with its own version.
    prefs_.installing = update->version;
    save_prefs("can't save the update settings ({}): the next start won't say it was updated");
    owner_.refresh();
    owner_.close_settings();
    if (!owner_.stop_service(service_stop_limit)) {
        owner_.log(fmt::format("the service didn't stop within {} s: installing anyway",
                               std::chrono::duration_cast<std::chrono::seconds>(service_stop_limit).count()));
    }

    auto started = run_installer(*update);
    if (started) {
        owner_.log(fmt::format("the installer for Corvane {} is running: Corvane ends, and the installer starts it again",
                               update->version));
        owner_.end_program();
        return;
    }
    owner_.log(fmt::format("couldn't install Corvane {} ({}): carrying on with {}", update->version,
                           started.error().text, setup_.running_version));
    // On failure the state is Failed with a retry scheduled, installing is cleared so the next
    // start won't call this a failed install, and the service is started again.
    state_ = update_state::Failed{fmt::format("Corvane {} couldn't be installed: {}", update->version, started.error().text),
                                  fmt::format("Corvane {} couldn't be installed", update->version)};
    next_check_ = setup_.clock->now() + retry_interval;
    prefs_.installing.reset();
    save_prefs("can't save the update settings: {}");
    if (auto restarted = owner_.start_service(); !restarted) {
        owner_.log(fmt::format("can't start the service again: {}", restarted.error().text));
    }
    owner_.refresh();
}

// A fresh folder in the temporary folder, the setup program in it, started
// with its folder as the working folder. The error says what was being done.
Result<std::filesystem::path> Updater::run_installer(const VerifiedUpdate& update) {
    auto temporary = owner_.temporary_folder();
    if (!temporary) return fail_text(fmt::format("making a folder in the temporary folder: {}", temporary.error().text));
    std::optional<std::filesystem::path> folder;
    // create_directory returns false with no error when the name already exists, so the loop tries
    // again; any real error ends at once.
    for (int attempt = 0; attempt < folder_attempts && !folder; ++attempt) {
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(setup_.clock->wall().time_since_epoch()).count();
        // The name follows the pattern is_installer_folder_name looks for, so a later start's
        // cleanup can find the folder.
        const auto candidate =
            *temporary / fmt::format("corvane-update-{}-{}-{}", nanoseconds, setup_.process_id, attempt);
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            folder = candidate;
        } else if (error) {
            return fail_text(fmt::format("making a folder in {}: {}", path_text(*temporary), error.message()));
        }
    }
    if (!folder) return fail_text(fmt::format("making a folder in {}: no free name", path_text(*temporary)));

    const std::string name = update.file_name.empty() ? "corvane-setup.run" : update.file_name;
    const auto program = *folder / utf8_path(name);
    // The file is created new with owner-only access, then its permissions are replaced by owner
    // read, write and execute (0700) so that it can run.
    if (auto written = platform::write_new_file(program, update.bytes, platform::FileAccess::OwnerOnly); !written) {
        return fail_text(fmt::format("writing {}: {}", path_text(program), written.error().text));
    }
    std::error_code error;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);
    if (error) return fail_text(fmt::format("writing {}: {}", path_text(program), error.message()));

    owner_.log(fmt::format("starting the installer, {}", path_text(program)));
    if (auto started = owner_.start_program(program, {"/P", "/R", "/NS"}, *folder); !started) {
        return fail_text(fmt::format("starting {}: {}", path_text(program), started.error().text));
    }
    return program;
}

void Updater::save_prefs(const char* failure_format) {
    if (auto written = write_prefs(setup_.config, prefs_); !written) {
        // failure_format holds one {} for the error text, and fmt::runtime is needed because the
        // format isn't a compile-time constant here; a failed save is only logged.
        owner_.log(fmt::format(fmt::runtime(failure_format), written.error().text));
    }
}

}  // namespace corvane
