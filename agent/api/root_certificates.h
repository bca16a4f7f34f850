// The public root certificates the program trusts, built into it from the
// build machine's CA bundle, so TLS checks never depend on what the player's
// system store holds.
#pragma once

#include <string_view>

namespace corvane {

// PEM text of every built-in root certificate.
std::string_view built_in_root_certificates();

}  // namespace corvane
