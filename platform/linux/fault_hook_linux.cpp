#include "platform/fault_hook.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

namespace corvane::platform {

namespace {

std::function<void(std::string_view)>* fault_log = nullptr;
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> fault_logged{false};

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction previous_actions[sizeof crash_signals / sizeof crash_signals[0]];

void log_once(std::string_view description) {
    if (fault_logged.exchange(true) || fault_log == nullptr) return;
    (*fault_log)(description);
}

std::string describe_current_exception() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        return std::string("uncaught exception (") + typeid(error).name() + "): " + error.what();
    } catch (...) {
        return "uncaught exception of an unknown type";
    }
}

void on_terminate() {
    log_once(describe_current_exception());
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

void on_crash_signal(int number, siginfo_t* info, void*) {
    char description[160];
    std::snprintf(description, sizeof description, "signal %s at address %p", sigabbrev_np(number) ? sigabbrev_np(number) : "?",
                  info != nullptr ? info->si_addr : nullptr);
    log_once(description);
    // Hand the fault to whoever handled it before, by re-raising it under the old disposition.
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; ++i) {
        if (crash_signals[i] == number) sigaction(number, &previous_actions[i], nullptr);
    }
    raise(number);
}

}  // namespace

void install_fault_hook(std::function<void(std::string_view description)> log) {
    fault_log = new std::function<void(std::string_view)>(std::move(log));
    previous_terminate = std::set_terminate(on_terminate);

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
