// The systemd user unit that runs `corvane-agent run` with the player's
// session, for machines without a tray (a Steam Deck in gaming mode, a
// desktop without a notification area). Text only: writing it and asking the
// user's service manager is the service command's work.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"

namespace corvane::cli {

inline constexpr std::string_view user_service_name = "corvane-agent.service";

// Where the user's service manager looks for the player's own units:
// "systemd/user" in XDG_CONFIG_HOME (~/.config). Nothing without a home.
std::optional<std::filesystem::path> user_unit_folder(const platform::EnvLookup& env);

// One word of a unit file line in double quotes, so that the manager reads
// back exactly text: backslash and quote escaped, "%" doubled (the manager
// expands its specifiers in every word), control characters and the bytes of
// text that isn't UTF-8 as \xNN. "$" stays as it is: the manager expands
// variables in the arguments of a command, never in its program or in an
// Environment= assignment, and only those two are written here.
std::string unit_quoted(std::string_view text);

// The variables of this program that a service should see as the command that
// installed it saw them (a moved settings folder, another server): each one
// set and not blank in env, in a fixed order.
std::vector<std::pair<std::string, std::string>> carried_environment(const platform::EnvLookup& env);

// The whole unit: a notify service that runs program with "run", comes back
// after a failure (waiting longer after each one in a row) but not after a
// clean stop, and starts with the session.
std::string user_service_unit_text(const std::filesystem::path& program,
                                   const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace corvane::cli
