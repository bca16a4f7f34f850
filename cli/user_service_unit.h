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

#include "agent/base/result.h"
#include "platform/environment.h"

namespace corvane::cli {

inline constexpr std::string_view user_service_name = "corvane-agent.service";

// Where the user's service manager looks for the player's own units:
// "systemd/user" in XDG_CONFIG_HOME (~/.config). Nothing without a home.
std::optional<std::filesystem::path> user_unit_folder(const platform::EnvLookup& env);

// How a word of a command line is read: the manager expands "$" variables in
// the arguments of a command, never in its program, nor in an Environment=
// assignment.
enum class Dollars { Kept, Doubled };

// One word of a unit file line in double quotes, so that the manager reads
// back exactly text: backslash and quote escaped, "%" doubled (the manager
// expands its specifiers in every word), control characters and the bytes of
// text that isn't UTF-8 as \xNN, and "$" as dollars says.
std::string unit_quoted(std::string_view text, Dollars dollars);

// The variables of this program that a service should see as the command that
// installed it saw them (a moved settings folder, another server): each one
// set and not blank in env, in a fixed order.
std::vector<std::pair<std::string, std::string>> carried_environment(const platform::EnvLookup& env);

// The whole unit: a notify service that runs program with "run", comes back
// after a failure (waiting longer after each one in a row) but not after a
// clean stop nor when another program runs on the same settings, and starts
// with the session. The manager refuses to start a program whose path holds
// a quote, a backslash or a control character: such a program is started
// through env, which takes its path as an argument. Fails when a variable
// holds what the manager can't hand a service (text that isn't UTF-8, control
// characters other than tab and line feed).
Result<std::string> user_service_unit_text(const std::filesystem::path& program,
                                           const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace corvane::cli
