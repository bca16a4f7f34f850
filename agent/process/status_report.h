// What the agent keeps here, as `corvane-agent status` shows it and a
// support report would: the version and user agent, the server, the folders,
// whether this is a development run, the settings and the kept sign-in. The
// sign-in's token is never in it. Reads files on the caller's thread; an
// unreadable settings or sign-in file is shown as its error.
#pragma once

#include <string>

#include "agent/api/user_agent.h"
#include "platform/environment.h"

namespace corvane {

// server is the address the environment names, once it was found usable.
// Indented JSON, for scripts.
std::string status_report_json(const platform::EnvLookup& env, const std::string& server, FrontEnd front_end);
// Lines to read.
std::string status_report_text(const platform::EnvLookup& env, const std::string& server, FrontEnd front_end);

}  // namespace corvane
