// SetUnhandledExceptionFilter sees crashes (access violations, stack
// overflows, illegal instructions); std::set_terminate sees C++ exceptions no
// one caught. Either is described once, then handed to what was there before.
#include "platform/fault_hook.h"

#include <windows.h>

#include <cstdio>

#include "platform/fault_report.h"

namespace corvane::platform {

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        default: return "exception";
    }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers != nullptr ? pointers->ExceptionRecord : nullptr;
    char description[160];
    if (record != nullptr) {
        std::snprintf(description, sizeof description, "%s (0x%08lx) at address %p", exception_name(record->ExceptionCode),
                      static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress);
    } else {
        std::snprintf(description, sizeof description, "unhandled exception");
    }
    fault_report::once(description);
    if (previous_filter != nullptr) return previous_filter(pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install_fault_hook(std::function<void(std::string_view description)> log) {
    fault_report::install(std::move(log));
    // A stack overflow leaves little room: this much more is kept for describing it.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
}

}  // namespace corvane::platform
