// Finding, fetching and checking an update. A check reads the update host's
// manifest and tells whether it names a newer version for this system; a
// download fetches that version's setup program and accepts it only when a
// trusted key's minisign signature covers its bytes and names that very
// file and version. Every address must be https on the update host, and
// every answer stays within its size and time limits; redirects are never
// followed. Both run on the caller's thread (the update worker) and block
// for at most their time limit; every failure is a value with its sentence,
// and nothing here touches the installed program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/update/manifest.h"
#include "agent/update/trusted_keys.h"
#include "platform/environment.h"

namespace corvane {

struct FetchLimits {
    std::size_t bytes;
    Duration time;
};

inline constexpr FetchLimits manifest_limits{262'144, std::chrono::seconds(30)};
inline constexpr FetchLimits setup_program_limits{67'108'864, std::chrono::seconds(900)};

// Where updates come from and what this system installs.
struct UpdateSite {
    std::string host;               // host[:port]; every address must begin https://{host}/
    std::string root_certificates;  // PEM; empty: the built-in roots
    std::string user_agent;
    std::string platform_key;
    std::string package_format;
    FetchLimits manifest = manifest_limits;
    FetchLimits setup_program = setup_program_limits;
};

// The site this build updates from: the build's update host and roots, and
// this system's platform key and package format.
UpdateSite built_in_update_site(const platform::EnvLookup& env, std::string user_agent);

// "https://{host}/latest/update.json"
std::string manifest_address(const UpdateSite& site);

namespace check_outcome {
struct NoNewerVersion {};
struct NewerVersion {
    std::string version;  // as the manifest writes it, trimmed, without a leading "v"
    Entry entry;
};
}  // namespace check_outcome
using CheckOutcome = std::variant<check_outcome::NoNewerVersion, check_outcome::NewerVersion>;

struct VerifiedUpdate {
    std::string version;
    std::string file_name;
    std::string bytes;  // the setup program, its signature checked
};

Result<CheckOutcome> check_for_update(const UpdateSite& site, std::string_view running_version,
                                      const TrustedKeys& keys);

Result<VerifiedUpdate> download_and_verify(const UpdateSite& site, const Entry& entry, const std::string& version,
                                           const TrustedKeys& keys);

// "no update-signing key is built in"
std::string no_update_key_text();

}  // namespace corvane
