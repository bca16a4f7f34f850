// Keeps one program running per settings folder, the tray or the agent run
// from the command line: an exclusive lock on "tray.lock" in the
// ConfigFolder, held until the process ends.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "agent/config/config_folders.h"
#include "platform/file_lock.h"

namespace corvane {

namespace instance_lock {
struct Held {
    platform::FileLock lock;
};
struct AlreadyRunning {};
// Anything else: the program carries on without the guarantee.
struct Failed {
    std::string text;
};
}  // namespace instance_lock

using InstanceLock = std::variant<instance_lock::Held, instance_lock::AlreadyRunning, instance_lock::Failed>;

InstanceLock take_instance_lock(const ConfigFolder& folder);

// What both front ends say of the lock, in their help and when they exit for it.
inline constexpr std::string_view one_program_per_settings =
    "corvane-agent run and corvane-tray never run at once on the same settings: the one started second exits";

}  // namespace corvane
