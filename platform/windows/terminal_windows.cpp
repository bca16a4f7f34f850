#include "platform/terminal.h"

#include <windows.h>

namespace corvane::platform {

// A console answers GetConsoleMode; a file, a pipe or NUL doesn't.
bool standard_output_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace corvane::platform
