/*
 * Takes the one-program lock. It fails with no config folder, creates the folder owner-only, then
 * locks tray.lock and maps the platform's answer to Held, AlreadyRunning or Failed.
 */
#include "agent/process/instance_lock.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/base/text.h"
#include "platform/files.h"

namespace corvane {

InstanceLock take_instance_lock(const ConfigFolder& folder) {
    if (!folder.location) return instance_lock::Failed{no_config_folder_text()};
    if (auto created = platform::create_owner_only_folders(*folder.location); !created) {
        return instance_lock::Failed{fmt::format("{}: {}", path_text(*folder.location), created.error().text)};
    }
    const auto path = *folder.location / "tray.lock";
    auto attempt = platform::try_lock_file(path);
    // Held keeps the FileLock, so the lock lasts as long as the caller keeps the result.
    if (auto* lock = std::get_if<platform::FileLock>(&attempt)) return instance_lock::Held{std::move(*lock)};
    if (std::holds_alternative<platform::LockHeldByAnother>(attempt)) return instance_lock::AlreadyRunning{};
    return instance_lock::Failed{fmt::format("{}: {}", path_text(path), std::get<Error>(attempt).text)};
}

}  // namespace corvane
