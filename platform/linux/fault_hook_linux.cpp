#include "platform/fault_hook.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "platform/fault_report.h"

namespace corvane::platform {

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction previous_actions[sizeof crash_signals / sizeof crash_signals[0]];

void on_crash_signal(int number, siginfo_t* info, void*) {
    char description[160];
    std::snprintf(description, sizeof description, "signal %s at address %p", sigabbrev_np(number) ? sigabbrev_np(number) : "?",
                  info != nullptr ? info->si_addr : nullptr);
    fault_report::once(description);
    // Hand the fault to whoever handled it before, by re-raising it under the old disposition.
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; ++i) {
        if (crash_signals[i] == number) sigaction(number, &previous_actions[i], nullptr);
    }
    raise(number);
}

}  // namespace

void install_fault_hook(std::function<void(std::string_view description)> log) {
    fault_report::install(std::move(log));

    // A stack overflow needs a stack of its own to be described on.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = on_crash_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; ++i) {
        sigaction(crash_signals[i], &action, &previous_actions[i]);
    }
}

}  // namespace corvane::platform
