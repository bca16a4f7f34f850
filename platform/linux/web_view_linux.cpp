#include "platform/web_view.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent/base/json_text.h"
#include "platform/run_program.h"

namespace corvane::platform {

// 2.40 is the first WebKitGTK with evaluate_javascript and script message
// handlers registered per script world, which the window's program uses.
const WebViewWords& web_view_words() {
    static const WebViewWords words{"WebKitGTK", "WebKitGTK 4.1", "https://webkitgtk.org/", "2.40"};
    return words;
}

namespace {

// The window's program answers as it starts every window: one JSON line,
// {"version":"2.50.6"} (agent/window/host_lines.h writes it).
std::optional<std::string> version_in(std::string_view output) {
    auto line = parse_json(output.substr(0, output.find('\n')));
    if (!line || !line->is_object() || line->size() != 1) return std::nullopt;
    const auto version = line->find("version");
    if (version == line->end() || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
}

}  // namespace

Result<std::optional<std::string>> installed_web_view_version(const std::filesystem::path& program_folder) {
    const auto window_program = program_folder / "corvane-settings-window";
    const auto run = run_program(window_program.string(), {"--version"}, std::chrono::seconds(20));
    if (const auto* error = std::get_if<Error>(&run)) return fail(*error);
    if (std::holds_alternative<program_run::NotFound>(run)) {
        return fail_text("the settings window's program is missing");
    }
    const auto& ended = std::get<program_run::Ended>(run);
    // A library the program needs that isn't installed ends it before main, with 127.
    if (ended.status != 0) {
        return fail_text(ended.status < 0 ? std::string("the settings window's program crashed")
                                          : fmt::format("the settings window's program ended with status {}",
                                                        ended.status));
    }
    auto version = version_in(ended.output);
    if (!version) return fail_text("the settings window's program gave no version");
    return std::optional<std::string>(std::move(*version));
}

}  // namespace corvane::platform
