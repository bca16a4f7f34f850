// What the build fixes about updates: the update host, the trusted
// update-signing keys, and (in test builds only) the extra authority the
// update host's certificate may come from. Generated from the build's
// settings; a build without a keys file has no key, and updates are off.
#pragma once

#include <string>
#include <string_view>

#include "platform/environment.h"

namespace corvane {

// The text of the trusted keys: comment lines beginning "#", one key line each.
std::string_view built_in_update_keys();

// The host (and port) every update address must be on. Test builds take
// CORVANE_UPDATE_HOST from the environment when it is set, so that tests can
// run their own update server on a free port; other builds never do.
std::string update_host(const platform::EnvLookup& env);

// PEM certificates the update client trusts beside the built-in roots:
// empty except in test builds.
std::string_view update_test_roots();

}  // namespace corvane
