#include "agent/update/manifest.h"

#include "agent/base/json_fields.h"
#include "agent/base/text.h"

namespace corvane {

namespace {

using namespace json_fields;

// One system's entry. A bad entry spoils only that system's update, so a
// manifest can carry entries of a newer shape for other systems.
Result<Entry> parse_entry(const Json& value) {
    try {
        require_object(value, "the entry for this system");
        return Entry{required_string(value, "url"), required_string(value, "signature"),
                     required_string(value, "format")};
    } catch (const ShapeError& shape) {
        return fail_text(shape.text);
    }
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) {
    // The parser's own words may quote the text; a manifest is outside input.
    auto json = parse_json(text);
    if (!json) return fail_text("it isn't JSON");
    try {
        require_object(*json, "the manifest");
        Manifest manifest;
        const std::string version = required_string(*json, "version");
        std::string_view trimmed = trim(version);
        if (trimmed.starts_with('v')) trimmed.remove_prefix(1);
        manifest.version = std::string(trimmed);
        manifest.notes = optional_string(*json, "notes");
        if (const Json* platforms = optional_field(*json, "platforms")) {
            require_object(*platforms, "platforms");
            for (const auto& [key, value] : platforms->items()) manifest.platforms.emplace(key, parse_entry(value));
        }
        return manifest;
    } catch (const ShapeError& shape) {
        return fail_text(shape.text);
    }
}

std::string file_name_of(std::string_view url) {
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

}  // namespace corvane
