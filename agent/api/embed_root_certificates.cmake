# Writes a C++ source holding the CA bundle INPUT as bytes, to OUTPUT.
# Run as: cmake -DINPUT=... -DOUTPUT=... -P embed_root_certificates.cmake
file(READ "${INPUT}" bundle HEX)
string(LENGTH "${bundle}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty: reinstall the ca-certificates package")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bundle}")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT}; do not edit.
#include \"agent/api/root_certificates.h\"

namespace corvane {

namespace {
const unsigned char bundle[] = {${bytes}};
}  // namespace

std::string_view built_in_root_certificates() {
    return {reinterpret_cast<const char*>(bundle), sizeof(bundle)};
}

}  // namespace corvane
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
