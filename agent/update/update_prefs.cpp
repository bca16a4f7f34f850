#include "agent/update/update_prefs.h"

#include <fmt/format.h>

#include "agent/base/json_fields.h"
#include "agent/base/safe_write.h"
#include "agent/base/text.h"
#include "platform/files.h"

namespace corvane {

namespace {

using namespace json_fields;

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

std::filesystem::path prefs_path(const std::filesystem::path& config_folder) { return config_folder / "updates.json"; }

Result<Prefs> read_prefs(const ConfigFolder& folder) {
    if (!folder.location) return fail_text(no_config_folder_text());
    const auto path = prefs_path(*folder.location);
    auto content = platform::read_whole_file(path);
    if (!content) return fail_text(fmt::format("{}: {}", path_text(path), content.error().text));
    if (!content.value()) return Prefs{};
    auto parsed = parse_json(**content);
    if (!parsed) return fail_text(fmt::format("{}: {}", path_text(path), parsed.error().text));
    try {
        require_object(*parsed, "the file");
        Prefs prefs;
        if (const Json* automatic = optional_field(*parsed, "automatic")) prefs.automatic = as_bool(*automatic, "automatic");
        prefs.installing = optional_string(*parsed, "installing");
        prefs.failed = optional_string(*parsed, "failed");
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
    std::filesystem::create_directories(*folder.location, creation);
    if (creation) return fail_text(fmt::format("making {}: {}", path_text(*folder.location), creation.message()));
    return safe_write(prefs_path(*folder.location), json_file_text(value));
}

}  // namespace corvane
