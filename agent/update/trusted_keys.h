// The trusted update-signing keys as the build carries them: comment lines
// beginning "#", then one key per line, each the standard base64 of a
// minisign public-key file. Reading only splits the lines; each key is
// decoded when a signature is checked, so a bad line is reported there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using TrustedKeys = std::vector<std::string>;

// Splits at LF, trims each line, skips empty lines and comments.
TrustedKeys read_trusted_keys(std::string_view text);

}  // namespace corvane
