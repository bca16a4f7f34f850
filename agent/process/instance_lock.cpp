#include "agent/process/instance_lock.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/base/text.h"

namespace corvane {

InstanceLock take_instance_lock(const ConfigFolder& folder) {
    if (!folder.location) return instance_lock::Failed{no_config_folder_text()};
    std::error_code creation;
    std::filesystem::create_directories(*folder.location, creation);
    if (creation) return instance_lock::Failed{fmt::format("{}: {}", path_text(*folder.location), creation.message())};
    const auto path = *folder.location / "tray.lock";
    auto attempt = platform::try_lock_file(path);
    if (auto* lock = std::get_if<platform::FileLock>(&attempt)) return instance_lock::Held{std::move(*lock)};
    if (std::holds_alternative<platform::LockHeldByAnother>(attempt)) return instance_lock::AlreadyRunning{};
    return instance_lock::Failed{fmt::format("{}: {}", path_text(path), std::get<Error>(attempt).text)};
}

}  // namespace corvane
