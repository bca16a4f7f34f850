/*
 * Keeps the fault logger in a heap-held function and puts in place a terminate handler. That
 * handler describes the uncaught exception, logs it once, and then hands over to the previous
 * handler before aborting. Through fault_logged, only the first caller of once reaches the logger,
 * whether it is the terminate path or a system's crash handler.
 */
#include "platform/fault_report.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

namespace corvane::platform::fault_report {

namespace {

std::function<void(std::string_view)>* fault_log = nullptr;
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> fault_logged{false};

std::string describe_current_exception() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    try {
        // Rethrowing is the only way to catch the exception by type and reach what().
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        return std::string("uncaught exception (") + typeid(error).name() + "): " + error.what();
    } catch (...) {
        return "uncaught exception of an unknown type";
    }
}

void on_terminate() {
    once(describe_current_exception());
    if (previous_terminate != nullptr) previous_terminate();
    // Aborts when there was no previous handler or it returned.
    std::abort();
}

}  // namespace

void install(std::function<void(std::string_view description)> log) {
    // Never freed: a fault may come at any moment until the process ends.
    fault_log = new std::function<void(std::string_view)>(std::move(log));
    previous_terminate = std::set_terminate(on_terminate);
}

void once(std::string_view description) {
    // exchange checks and sets the flag in one atomic step, so two faults at once never both log.
    if (fault_logged.exchange(true) || fault_log == nullptr) return;
    (*fault_log)(description);
}

}  // namespace corvane::platform::fault_report
