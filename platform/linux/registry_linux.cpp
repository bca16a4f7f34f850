// Linux has no registry: the game's install paths are found in Wine prefixes.
#include "platform/registry.h"

namespace corvane::platform {

bool has_registry() { return false; }

std::optional<std::string> read_machine_text(std::string_view, std::string_view) { return std::nullopt; }

}  // namespace corvane::platform
