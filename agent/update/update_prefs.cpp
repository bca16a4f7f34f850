/*
 * Reads and writes the update preferences as one JSON object with the keys automatic, installing
 * and failed. Reading turns an unreadable file or a wrong shape into an error naming the file,
 * while a missing key keeps its default. Writing always emits all three keys, null for an absent
 * version, after making sure the config folder exists.
 */
#include "agent/update/update_prefs.h"

#include <fmt/format.h>

#include "agent/base/json_fields.h"
#include "agent/base/text.h"
#include "platform/json_file.h"
#include "platform/safe_write.h"

namespace corvane {

namespace {

using namespace json_fields;

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

std::filesystem::path prefs_path(const std::filesystem::path& config_folder) { return config_folder / "updates.json"; }

Result<Prefs> read_prefs(const ConfigFolder& folder) {
    if (!folder.location) return fail_text(no_config_folder_text());
    const auto path = prefs_path(*folder.location);
    auto parsed = platform::read_json_file(path);
    if (!parsed) return fail_text(fmt::format("{}: {}", path_text(path), parsed.error().text));
    if (!parsed.value()) return Prefs{};
    // The field readers throw ShapeError on a wrong shape, caught below; for example "automatic":
    // "yes" fails the whole read rather than taking a default.
    try {
        const Json& value = **parsed;
        require_object(value, "the file");
        Prefs prefs;
        if (const Json* automatic = optional_field(value, "automatic")) prefs.automatic = as_bool(*automatic, "automatic");
        prefs.installing = optional_string(value, "installing");
        prefs.failed = optional_string(value, "failed");
        return prefs;
    } catch (const ShapeError& shape) {
        return fail_text(fmt::format("{}: {}", path_text(path), shape.text));
    }
}

Status write_prefs(const ConfigFolder& folder, const Prefs& prefs) {
    if (!folder.location) return fail_text(no_config_folder_text());
    Json value = Json::object();
    value["automatic"] = prefs.automatic;
    value["installing"] = optional_text(prefs.installing);
    value["failed"] = optional_text(prefs.failed);
    std::error_code creation;
    // The folder may not exist yet on a first save, so it is made before safe_write runs.
    std::filesystem::create_directories(*folder.location, creation);
    if (creation) return fail_text(fmt::format("making {}: {}", path_text(*folder.location), creation.message()));
    return platform::safe_write(prefs_path(*folder.location), json_file_text(value));
}

}  // namespace corvane
