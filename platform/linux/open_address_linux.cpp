// xdg-open picks the desktop's browser. It is started directly, without a
// shell, so the address is only ever one argument.
#include "platform/open_address.h"

#include <fmt/format.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "platform/files.h"

extern char** environ;

namespace corvane::platform {

Status open_address(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // The opener must not inherit signals this process has blocked or ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int error = posix_spawnp(&child, "xdg-open", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return fail_text(fmt::format("can't run xdg-open: {}", error_text(error)));
    // Some openers stay until the browser closes: reap it without holding the caller up.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return {};
}

}  // namespace corvane::platform
