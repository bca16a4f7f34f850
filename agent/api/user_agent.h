#pragma once

#include <string>

namespace corvane {

// "corvane-agent/0.10.0 (linux; tray)": the program, this system, the front end.
std::string user_agent(bool is_tray);

}  // namespace corvane
