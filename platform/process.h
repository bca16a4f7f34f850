// Facts about the running process and the machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/base/result.h"

namespace corvane::platform {

std::uint32_t process_id();
Result<std::filesystem::path> executable_path();
// The word that names this system in the user agent and update keys.
const char* platform_word();
// The machine's network name, as the system's hostname tool prints it.
std::optional<std::string> host_name();
// Names the calling thread for debuggers and crash reports (cut to the system's limit).
void set_current_thread_name(const std::string& name);

}  // namespace corvane::platform
