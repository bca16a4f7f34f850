// xdg-open picks the desktop's browser. It is started directly, without a
// shell, so the address is only ever one argument.
#include "platform/open_address.h"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/linux/default_signals.h"
#include "platform/linux/error_text.h"
#include "platform/named_thread.h"

extern char** environ;

namespace corvane::platform {

Status open_address(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // The opener must not inherit signals this process has blocked or ignored.
    const DefaultSignals attributes;
    pid_t child = 0;
    const int error = posix_spawnp(&child, "xdg-open", nullptr, attributes.get(), argv, environ);
    if (error != 0) return fail_text(fmt::format("can't run xdg-open: {}", error_text(error)));
    // Some openers stay until the browser closes: reap it without holding the caller up.
    auto reaper = start_named_thread("corvane-opener", [child] {
        int status = 0;
        waitpid(child, &status, 0);
    });
    if (!reaper) return fail(std::move(reaper.error()));
    reaper->detach();
    return {};
}

}  // namespace corvane::platform
