// Unpadded base64url (RFC 4648, section 5), the form of upload passes' parts,
// and standard padded base64 (section 4), the form of signatures and keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

std::string to_base64url(std::string_view bytes);
// Nothing when text isn't unpadded base64url from end to end.
std::optional<std::string> from_base64url(std::string_view text);
// Nothing when text isn't padded standard base64 from end to end.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace corvane
