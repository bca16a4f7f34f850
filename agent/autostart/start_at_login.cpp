/*
 * Decides what the login entry should be at start-up and when the player switches it, and records
 * the outcome in a LoginEntry. start_login_entry gives the store to the entry and uses the
 * settings' start_at_login_applied flag to tell the first run from later ones. On the first run it
 * turns the entry on; on later runs it rewrites an entry that names another program. It then reads
 * the state back. switch_login_entry turns the store on or off and reads back the same way; each
 * failure is logged and stored in entry.problem, never returned.
 */
#include "agent/autostart/start_at_login.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/config/settings.h"

namespace corvane {

namespace {

// A failed read counts as off; an earlier problem is kept, since it says more than the read
// failure.
void read_state(LoginEntry& entry, const LogSink& log) {
    auto on = entry.store->is_on();
    if (on) {
        entry.on = *on;
        return;
    }
    log(fmt::format("can't tell whether Corvane starts at login: {}", on.error().text));
    entry.on = false;
    if (!entry.problem) entry.problem = fmt::format("can't read starting at login: {}", on.error().text);
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
    std::error_code error;
    // canonical needs the path to exist; the error_code overload reports a missing or unreadable
    // path instead of throwing.
    auto full = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return full;
}

// Rewrites an entry that names another program than the one running.
void check_existing(LoginEntry& entry, const std::filesystem::path& executable, const LogSink& log) {
    auto on = entry.store->is_on();
    // Nothing to rewrite when the entry is off or unreadable; the read error is left for
    // read_state to report.
    if (!on || !*on) return;
    auto registered = entry.store->registered_program();
    std::string old_program = "a program that can't be read";
    // An unreadable or empty program name falls through to a rewrite, logged with the placeholder
    // text.
    if (registered && *registered) {
        if (same_program(utf8_path(**registered), executable)) return;
        old_program = **registered;
    }
    const std::string running = path_text(executable);
    if (auto written = entry.store->turn_on(); written) {
        log(fmt::format("starting at login now starts {} (it started {})", running, old_program));
    } else {
        log(fmt::format("starting at login starts {}, and couldn't be changed to {}: {}", old_program, running,
                        written.error().text));
        entry.problem = fmt::format("couldn't turn on starting at login: {}", written.error().text);
    }
}

}  // namespace

bool same_program(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto full_a = resolved(a);
    auto full_b = resolved(b);
    if (full_a && full_b) return *full_a == *full_b;
    // The fallback when either path doesn't resolve, such as a removed old program:
    // "C:\\Games\\Corvane.exe" and "c:\\games\\corvane.exe" match; only ASCII letters fold.
    return to_lower_ascii(path_text(a)) == to_lower_ascii(path_text(b));
}

LoginEntry start_login_entry(Result<std::unique_ptr<LoginEntryStore>> store, const ConfigFolder& config,
                             const std::filesystem::path& executable, const LogSink& log) {
    LoginEntry entry;
    entry.offered = true;
    if (!store) {
        log(fmt::format("can't start at login: {}", store.error().text));
        entry.problem = fmt::format("can't start Corvane at login: {}", store.error().text);
        return entry;
    }
    entry.store = std::move(*store);

    bool first_run = false;
    // The callback marks the first run and returns true to save; returning false on later runs
    // leaves the settings file as it is.
    auto edit = edit_settings(config, [&](Settings& settings) {
        if (settings.start_at_login_applied) return false;
        settings.start_at_login_applied = true;
        first_run = true;
        return true;
    });
    if (!edit) {
        log(fmt::format("can't read the settings ({}): starting at login is left as it is", edit.error().text()));
        entry.problem = edit.error().text();
    } else if (first_run && edit->save_error) {
        log(fmt::format("can't save the settings ({}): starting at login is left as it is", edit->save_error->text()));
        entry.problem = edit->save_error->text();
    } else if (first_run) {
        if (auto on = entry.store->turn_on(); on) {
            log("starting at login turned on (the first run's default)");
        } else {
            const std::string sentence = fmt::format("couldn't turn on starting at login: {}", on.error().text);
            log(sentence);
            entry.problem = sentence;
        }
    } else {
        check_existing(entry, executable, log);
    }
    // Runs on every path, failures included, so entry.on shows what the store holds rather than
    // what was attempted.
    read_state(entry, log);
    return entry;
}

void switch_login_entry(LoginEntry& entry, bool on, const LogSink& log) {
    // Does nothing for a development run, whose entry is never offered.
    if (!entry.offered) return;
    if (!entry.store) {
        log("can't start at login (above)");
        entry.on = false;
        return;
    }
    auto done = on ? entry.store->turn_on() : entry.store->turn_off();
    if (done) {
        log(on ? "starting at login turned on" : "starting at login turned off");
        // A success clears any earlier problem, including one left from start-up.
        entry.problem.reset();
    } else {
        const std::string sentence =
            fmt::format("couldn't {} starting at login: {}", on ? "turn on" : "turn off", done.error().text);
        log(sentence);
        entry.problem = sentence;
    }
    read_state(entry, log);
}

}  // namespace corvane
