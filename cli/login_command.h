// `corvane-agent login`: the device-code sign-in driven from the terminal,
// on the main thread, with Ctrl-C as the way out.
#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

inline constexpr int exit_denied = 3;
inline constexpr int exit_expired = 4;
inline constexpr int exit_cancelled = 130;

struct LoginRequest {
    bool open_browser = true;
};

// Signs in by a device code: prints the code and the approval address, opens
// the browser when it can, and polls until the sign-in is approved, denied or
// expired, or Ctrl-C stops it. Exit status: 0 signed in, 1 failed,
// 3 denied, 4 expired, 130 stopped.
int login_command(const CliContext& context, const LoginRequest& request);

}  // namespace corvane::cli
