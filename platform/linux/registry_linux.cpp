// Linux has no registry: the game's install paths are found in Wine
// prefixes, and starting at login is a desktop entry file. Reads find
// nothing, a write fails, and a removal finds nothing to remove.
#include "platform/registry.h"

namespace corvane::platform {

bool has_registry() { return false; }

Result<std::optional<std::string>> read_registry_text(RegistryRoot, std::string_view, std::string_view) {
    return std::optional<std::string>{};
}

Result<std::optional<std::vector<std::uint8_t>>> read_registry_bytes(RegistryRoot, std::string_view,
                                                                     std::string_view) {
    return std::optional<std::vector<std::uint8_t>>{};
}

Result<bool> write_registry_value(RegistryRoot, std::string_view, std::string_view, const RegistryValue&,
                                  MissingKey) {
    return fail_text("this system has no registry");
}

RegistryRemoval remove_registry_value(RegistryRoot, std::string_view, std::string_view) {
    return registry_removal::Missing{};
}

std::optional<std::string> read_machine_text(std::string_view, std::string_view) { return std::nullopt; }

}  // namespace corvane::platform
