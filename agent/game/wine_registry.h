// A Wine prefix's registry file, read for a few text values. system.reg holds
// HKEY_LOCAL_MACHINE: sections "[Key\\Path] stamp" with backslashes escaped,
// then lines "name"="text" (or str(2):"text") with C-like escapes, \x for
// characters beyond ASCII as UTF-16 code units.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class WineRegistry {
public:
    // Keeps the text values of the given keys only (a system.reg runs to megabytes).
    static WineRegistry parse(std::string_view text, const std::vector<std::string_view>& keys);
    // Nothing when the file can't be read or isn't a Wine registry.
    static std::optional<WineRegistry> read(const std::filesystem::path& file,
                                            const std::vector<std::string_view>& keys);

    // Keys and names compare without regard to case, as the registry's do.
    std::optional<std::string> value(std::string_view key, std::string_view name) const;

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;  // lower-cased key and name
};

// The text of a quoted registry string, from just after its opening quote;
// stops at the closing quote. Nothing when it has no closing quote.
std::optional<std::string> unescape_registry_text(std::string_view text, char closing, std::size_t* consumed);

}  // namespace corvane
