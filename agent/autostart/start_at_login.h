// Starting at login: turned on once at the first run, rewritten at start when
// the program has moved, switched by the player afterwards, and left alone on
// a development run. Every failure is logged and kept as the entry's problem;
// nothing here stops the program. Used on the tray's UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/base/result.h"
#include "agent/config/config_folders.h"

namespace corvane {

// The system's record of what starts at login, for this program.
class LoginEntryStore {
public:
    virtual ~LoginEntryStore() = default;
    virtual Result<bool> is_on() = 0;
    // The program the entry starts; none when there is no entry or it names none.
    virtual Result<std::optional<std::string>> registered_program() = 0;
    // Writes the entry for the running program, in effect.
    virtual Status turn_on() = 0;
    virtual Status turn_off() = 0;
};

// Starting at login as the menu and the settings window show it.
struct LoginEntryView {
    bool offered = false;  // not for a development run
    bool on = false;
    std::optional<std::string> problem;
    bool operator==(const LoginEntryView&) const = default;
};

struct LoginEntry {
    bool offered = false;
    std::unique_ptr<LoginEntryStore> store;  // none when it couldn't be made
    bool on = false;
    std::optional<std::string> problem;

    LoginEntryView view() const { return {offered, on, problem}; }
};

using LogSink = std::function<void(const std::string& line)>;

// Whether two program paths name the same program: by their resolved forms
// when both resolve, else by their texts ignoring letter case.
bool same_program(const std::filesystem::path& a, const std::filesystem::path& b);

// The start-up step for a run that isn't a development run. store is the
// entry for the running program, or why it couldn't be made.
LoginEntry start_login_entry(Result<std::unique_ptr<LoginEntryStore>> store, const ConfigFolder& config,
                             const std::filesystem::path& executable, const LogSink& log);

// The player's switch (menu or settings window).
void switch_login_entry(LoginEntry& entry, bool on, const LogSink& log);

}  // namespace corvane
