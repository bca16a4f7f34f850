// The lines the tray and the settings window's host program exchange over
// the host's standard input and output: one JSON object per line. Down (tray
// to host): a view to draw, or a request to come to the front. Up (host to
// tray): the web view's version (the answer to --version, and the first line
// of a window), a page message the host has already checked, a line for the
// tray's log, the player closing the window, or the window failing to open.
// Either side treats a line it can't read as a reason to give the other up.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "agent/base/result.h"

namespace corvane {

namespace host_input {
struct View {
    std::string json;   // the view, compact, as the page's drawing call takes it
    std::string title;  // the view's title, for the window
    bool operator==(const View&) const = default;
};
struct Raise {
    bool operator==(const Raise&) const = default;
};
// A script to run in the page, as a player's click or a link would: only for
// the window's own tests, and refused unless the host was started for one.
struct Probe {
    std::string script;
    bool operator==(const Probe&) const = default;
};
}  // namespace host_input
using HostInput = std::variant<host_input::View, host_input::Raise, host_input::Probe>;

namespace host_output {
struct Version {
    std::string text;
    bool operator==(const Version&) const = default;
};
struct PageMessage {
    std::string text;
    bool operator==(const PageMessage&) const = default;
};
struct Log {
    std::string line;
    bool operator==(const Log&) const = default;
};
struct Closed {
    bool operator==(const Closed&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
}  // namespace host_output
using HostOutput = std::variant<host_output::Version, host_output::PageMessage, host_output::Log,
                                host_output::Closed, host_output::Failed>;

// view_json must be a JSON object (view_json() of a View); the line ends in "\n".
std::string host_view_line(std::string_view view_json);
std::string host_raise_line();
Result<HostInput> parse_host_input(std::string_view line);

// One line, ending in "\n"; texts are escaped, so a line break in one can't
// start another line.
std::string host_output_line(const HostOutput& output);
Result<HostOutput> parse_host_output(std::string_view line);

}  // namespace corvane
