// Keeps one copy of the tray program running per user: an exclusive lock on
// "tray.lock" in the ConfigFolder, held until the process ends.
#pragma once

#include <string>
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

}  // namespace corvane
