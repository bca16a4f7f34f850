# Turns the four tray pictures into tray_pngs.cpp: each PNG's exact bytes.
# Run as: cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed_tray_pictures.cmake
set(files corvane-normal.png corvane-active.png corvane-paused.png corvane-attention.png)
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char png_${index}[${size}] = {${bytes}};\n")
  string(APPEND entries "        std::string_view(reinterpret_cast<const char*>(png_${index}), ${size}),\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}" "// Generated at build time from tray/icons; do not edit.
#include \"tray/app/tray_pictures.h\"

namespace corvane {

namespace {
${arrays}}  // namespace

const std::array<std::string_view, tray_icon_kind_count>& built_in_tray_pngs() {
    static const std::array<std::string_view, tray_icon_kind_count> files{
${entries}    };
    return files;
}

}  // namespace corvane
")
