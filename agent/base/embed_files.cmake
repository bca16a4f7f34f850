# Turns files into a C++ source that holds each file's exact bytes and gives
# them, in the order named, from one function returning
# const std::array<std::string_view, N>&.
# Run as: cmake -DSOURCE_DIR=... -DFILES=a,b -DHEADER=dir/x.h -DFUNCTION=name -DOUTPUT=... -P embed_files.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated file readable.
  string(REPEAT "0x..," 16 line_of_bytes)
  string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char file_${index}[${size}] = {\n    ${bytes}\n};\n")
  string(APPEND entries "        std::string_view(reinterpret_cast<const char*>(file_${index}), ${size}),  // ${name}\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}" "// Generated at build time from ${SOURCE_DIR}; do not edit.
#include \"${HEADER}\"

namespace corvane {

namespace {

${arrays}
}  // namespace

const std::array<std::string_view, ${index}>& ${FUNCTION}() {
    static const std::array<std::string_view, ${index}> files{
${entries}    };
    return files;
}

}  // namespace corvane
")
