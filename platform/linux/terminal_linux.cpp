/*
 * Reports whether descriptor 1 is a terminal, by isatty.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace corvane::platform {

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace corvane::platform
