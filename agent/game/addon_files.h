// Corvane's game addon as it is built into the program: its three files,
// byte for byte as they sit in agent/game/addon_files (CRLF line ends), in
// the order the installer writes them.
#pragma once

#include <array>
#include <string_view>

namespace corvane {

struct AddonFile {
    std::string_view name;  // Corvane.lua, CharacterData.lua, Corvane.toc
    std::string_view text;
};

inline constexpr std::array<std::string_view, 3> addon_file_names{"Corvane.lua", "CharacterData.lua", "Corvane.toc"};

const std::array<AddonFile, 3>& built_in_addon_files();
// Their bytes, in the order of addon_file_names (generated at build time).
const std::array<std::string_view, 3>& built_in_addon_file_bytes();

}  // namespace corvane
