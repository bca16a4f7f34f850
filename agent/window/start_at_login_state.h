// What the settings window shows of starting at login: whether this run can
// start at login at all, whether it is on, and why the last change failed.
// The tray keeps it; the builder only reads it.
#pragma once

#include <optional>
#include <string>

namespace corvane {

struct StartAtLoginState {
    bool development_run = false;  // only an installed program starts at login
    bool on = false;
    std::optional<std::string> problem;  // the last change's failure
    bool operator==(const StartAtLoginState&) const = default;
};

}  // namespace corvane
