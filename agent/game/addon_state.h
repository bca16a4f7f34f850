// What the game's AddOns folder holds under the name Corvane, as the
// installer tells it and the status shows it.
#pragma once

#include <string>

namespace corvane {

struct AddonState {
    enum class Kind {
        NotInstalled,
        Outdated,    // Corvane's own addon, older or changed: an update puts it right
        Current,     // the built-in version, byte for byte
        Newer,       // newer than the built-in one, or a version that can't be compared
        OtherAddon,  // something else named Corvane: never touched
    };
    Kind kind = Kind::NotInstalled;
    std::string version;  // Outdated and Newer: the installed version; may be empty

    bool operator==(const AddonState&) const = default;

    // The state as the log says it: "not installed", "version 1.2.0, needs updating", ...
    std::string text() const;
    // Corvane's own addon is there (outdated, current or newer).
    bool present() const { return kind == Kind::Outdated || kind == Kind::Current || kind == Kind::Newer; }
};

}  // namespace corvane
