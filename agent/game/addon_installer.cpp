/*
 * Finds the addon's folder from a logs folder, tells what it holds now and writes the built-in
 * files there. tell_addon_state reads the installed .toc, looks for the X-Corvane-Addon marker and
 * compares its Version with the built-in one, falling back to a byte comparison when they are
 * equal. install_addon runs that same check first and refuses OtherAddon and Newer before creating
 * anything. Each file is written to a .corvane-partial sibling and then renamed over its target.
 * Lookups go through child_ignoring_case, so spellings already on disk are reused.
 */
#include "agent/game/addon_installer.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/base/text.h"
#include "agent/game/addon_files.h"
#include "agent/game/game_files.h"
#include "agent/game/toc_fields.h"
#include "agent/game/version_order.h"
#include "platform/files.h"

namespace corvane {

namespace {

using Kind = AddonState::Kind;

// Compared lower-cased, so _Retail_ or _RETAIL_ match as well.
bool named_retail(const std::filesystem::path& folder) {
    return to_lower_ascii(path_text(folder.filename())) == "_retail_";
}

// An empty view when the name isn't among the built-in files.
std::string_view built_in_text(std::string_view name) {
    for (const auto& file : built_in_addon_files()) {
        if (file.name == name) return file.text;
    }
    return {};
}

// Every installed file equals its built-in text; one that can't be read differs.
bool files_as_built(const std::filesystem::path& addon_folder) {
    for (const auto& file : built_in_addon_files()) {
        auto installed = platform::read_whole_file(child_ignoring_case(addon_folder, file.name));
        // Any of three things fails the check: a read error, a read with no content (the inner
        // optional empty), or bytes that differ from the built-in text.
        if (!installed || !installed->has_value() || **installed != file.text) return false;
    }
    return true;
}

// No .toc: an empty folder is nothing, a folder with our main file is our
// addon missing a piece, and anything else belongs to someone else.
AddonState state_without_toc(const std::filesystem::path& addon_folder) {
    std::error_code error;
    // A folder that can't be listed counts as someone else's, so the installer leaves it alone.
    std::filesystem::directory_iterator entries(addon_folder, error);
    if (error) return {Kind::OtherAddon, {}};
    if (entries == std::filesystem::directory_iterator()) return {Kind::NotInstalled, {}};
    // Only a Corvane.lua, in any case, marks the folder as ours; an update then writes the missing
    // files.
    if (find_child_ignoring_case(addon_folder, "Corvane.lua")) return {Kind::Outdated, {}};
    return {Kind::OtherAddon, {}};
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

Status write_through_partial(const std::filesystem::path& target, std::string_view text) {
    auto partial = target;
    // The partial file sits beside the target, so the rename stays within the same folder.
    partial += ".corvane-partial";
    // A leftover from an install that was cut short.
    remove_quietly(partial);
    if (auto written = platform::write_new_file(partial, text, platform::FileAccess::Default); !written) {
        remove_quietly(partial);
        return fail_text(fmt::format("writing {}: {}", path_text(target), written.error().text));
    }
    // Only after the whole text is written does the rename put it in place of the target; on
    // either failure the partial file is removed before returning.
    if (auto renamed = platform::rename_over(partial, target); !renamed) {
        remove_quietly(partial);
        return fail_text(fmt::format("writing {}: {}", path_text(target), renamed.error().text));
    }
    return {};
}

}  // namespace

std::string AddonState::text() const {
    switch (kind) {
        case Kind::NotInstalled: return "not installed";
        case Kind::Outdated:
            return version.empty() ? "installed, needs updating" : fmt::format("version {}, needs updating", version);
        case Kind::Current: return fmt::format("version {} (current)", built_in_addon_version());
        case Kind::Newer: return fmt::format("version {} (newer than this one)", version);
        case Kind::OtherAddon: return "another addon named Corvane is there";
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

Result<std::filesystem::path> addons_folder_of(const std::filesystem::path& logs_folder) {
    auto logs = logs_folder;
    // For ".../_retail_/Logs/" the filename is empty, so the separator is dropped first; without
    // that the parent would be Logs itself and the _retail_ check below would fail.
    if (!logs.has_filename()) logs = logs.parent_path();  // a trailing separator
    const auto retail = logs.parent_path();
    if (!named_retail(retail)) {
        return fail_text(fmt::format("{} isn't in the game's _retail_ folder", path_text(logs_folder)));
    }
    return child_ignoring_case(child_ignoring_case(retail, "Interface"), "AddOns");
}

std::filesystem::path corvane_folder_of(const std::filesystem::path& addons_folder) {
    return child_ignoring_case(addons_folder, "Corvane");
}

const std::string& built_in_addon_version() {
    // Built once on the first call; empty when the built-in .toc has no Version field.
    static const std::string version = toc_field(built_in_text("Corvane.toc"), "Version").value_or("");
    return version;
}

AddonState tell_addon_state(const std::filesystem::path& addons_folder) {
    const auto addon_folder = find_child_ignoring_case(addons_folder, "Corvane");
    if (!addon_folder) return {Kind::NotInstalled, {}};

    auto toc = platform::read_whole_file(child_ignoring_case(*addon_folder, "Corvane.toc"));
    // A .toc that exists but can't be read counts as another addon's, so nothing is written over
    // it.
    if (!toc) return {Kind::OtherAddon, {}};
    // With no .toc at all, what else the folder holds decides.
    if (!toc->has_value()) return state_without_toc(*addon_folder);
    // The marker field is what tells Corvane's own .toc apart from another addon's in a folder
    // with the same name.
    if (!toc_field(**toc, "X-Corvane-Addon")) return {Kind::OtherAddon, {}};

    std::string version = toc_field(**toc, "Version").value_or("");
    // An addon of ours with no version counts as Outdated, so an install rewrites it.
    if (version.empty()) return {Kind::Outdated, version};
    const auto order = compare_versions(version, built_in_addon_version());
    // A version that can't be ordered is treated as newer, so an install never overwrites what it
    // cannot compare.
    if (!order || *order > 0) return {Kind::Newer, std::move(version)};
    if (*order < 0) return {Kind::Outdated, std::move(version)};
    // The same version with edited or missing files counts as Outdated, so an install puts the
    // built-in bytes back.
    const Kind kind = files_as_built(*addon_folder) ? Kind::Current : Kind::Outdated;
    return {kind, std::move(version)};
}

bool addon_outdated(const std::filesystem::path& addons_folder) {
    return tell_addon_state(addons_folder).kind == Kind::Outdated;
}

Result<std::filesystem::path> install_addon(const std::filesystem::path& addons_folder) {
    // Two parents up from AddOns: _retail_/Interface/AddOns gives _retail_, which must also exist
    // as a folder.
    const auto retail = addons_folder.parent_path().parent_path();
    std::error_code error;
    if (!named_retail(retail) || !std::filesystem::is_directory(retail, error)) {
        return fail_text(fmt::format("{} isn't in the game's _retail_ folder", path_text(addons_folder)));
    }

    const auto addon_folder = corvane_folder_of(addons_folder);
    const AddonState state = tell_addon_state(addons_folder);
    // NotInstalled, Outdated and Current all go on to write; Current is rewritten with the same
    // bytes.
    if (state.kind == Kind::OtherAddon) {
        return fail_text(fmt::format("{} holds another addon named Corvane: it's left as it is", path_text(addon_folder)));
    }
    if (state.kind == Kind::Newer) {
        return fail_text(fmt::format("{} holds a newer version ({}): it's left as it is", path_text(addon_folder),
                                     state.version));
    }

    // Also creates Interface and AddOns when they are missing, in the spelling child_ignoring_case
    // chose.
    std::filesystem::create_directories(addon_folder, error);
    if (error) return fail_text(fmt::format("writing {}: {}", path_text(addon_folder), error.message()));
    for (const auto& file : built_in_addon_files()) {
        if (auto written = write_through_partial(child_ignoring_case(addon_folder, file.name), file.text); !written) {
            // Files written before the failing one stay in place; a later install writes them all
            // again.
            return fail(written.error());
        }
    }
    return addon_folder;
}

Result<std::filesystem::path> install_addon_for_logs_folder(const std::filesystem::path& logs_folder) {
    auto addons_folder = addons_folder_of(logs_folder);
    if (!addons_folder) return fail(addons_folder.error());
    return install_addon(*addons_folder);
}

}  // namespace corvane
