// Whether standard output goes to a terminal, where progress can be drawn
// over one line, or to a file or pipe, where it is written as plain lines.
#pragma once

namespace corvane::platform {

bool standard_output_is_terminal();

}  // namespace corvane::platform
