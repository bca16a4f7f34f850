// The user agent every request carries: the program, this system and which
// front end runs the agent, so the server can tell the tray from the command
// line.
#pragma once

#include <string>

namespace corvane {

enum class FrontEnd { Tray, Cli };

// "corvane-agent/0.10.0 (linux; tray)"
std::string user_agent(FrontEnd front_end);

}  // namespace corvane
