/*
 * Turns the result of running the settings window's program into its web view's version. A missing
 * program, a run error, a nonzero end status, or a first line that isn't a version line each
 * becomes a failure text.
 */
#include "agent/app/web_view_version.h"

#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/window/host_lines.h"

namespace corvane {

Result<std::string> web_view_version_of(const platform::ProgramRun& run) {
    return std::visit(
        Overloaded{
            [](const platform::program_run::NotFound&) -> Result<std::string> {
                return fail_text("the settings window's program is missing");
            },
            [](const Error& error) -> Result<std::string> { return fail(error); },
            [](const platform::program_run::Ended& ended) -> Result<std::string> {
                // A library the program needs that isn't installed ends it before main, with 127.
                if (ended.status != 0) {
                    // A negative status counts as a crash; a positive one, such as 127, is
                    // reported with its number.
                    return fail_text(ended.status < 0
                                         ? std::string("the settings window's program crashed")
                                         : fmt::format("the settings window's program ended with status {}",
                                                       ended.status));
                }
                // Only the first output line is parsed; with no newline, find gives npos and the
                // whole output is taken.
                const auto first = ended.output.substr(0, ended.output.find('\n'));
                auto line = parse_host_output(first);
                if (!line || !std::holds_alternative<host_output::Version>(*line)) {
                    return fail_text("the settings window's program gave no version");
                }
                return std::get<host_output::Version>(*line).text;
            },
        },
        run);
}

}  // namespace corvane
