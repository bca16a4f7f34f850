# Turns the addon's files into agent/game/addon_files.cpp: each file's exact
# bytes as an array, in the order the installer writes them.
# Run as: cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed_addon_files.cmake
set(files Corvane.lua CharacterData.lua Corvane.toc)

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated file readable.
  string(REPEAT "0x..," 16 line_of_bytes)
  string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char file_${index}[${size}] = {\n    ${bytes}\n};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(file_${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time from agent/game/addon_files; do not edit.
#include \"agent/game/addon_files.h\"

namespace corvane {

namespace {

${arrays}
}  // namespace

const std::array<AddonFile, 3>& built_in_addon_files() {
    static const std::array<AddonFile, 3> files{{
${entries}    }};
    return files;
}

}  // namespace corvane
")

file(WRITE "${OUTPUT}" "${content}")
