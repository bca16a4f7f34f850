/*
 * Turns the tray's and the host's messages into lines holding one JSON object each, and reads
 * those lines back. Each parser first goes through parse_object, which trims trailing line breaks
 * and accepts only an object with exactly one key, so that key alone decides the kind. The tray
 * writes View and Raise lines, which parse_host_input reads. host_output_line writes the host's
 * answers, which parse_host_output reads. A line that can't be read gets a fixed error text that
 * never quotes the input.
 */
#include "agent/window/host_lines.h"

#include <nlohmann/json.hpp>

#include "agent/base/overloaded.h"

namespace corvane {

namespace {

using nlohmann::json;

// Lines come from another program: parsed without exceptions, and the error
// never quotes the line.
std::optional<json> parse_object(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // The null callback skips filtering, and false makes a bad parse return a discarded value
    // instead of throwing.
    json value = json::parse(line, nullptr, false);
    // Exactly one key, so a line such as {"view":…,"raise":true} is refused rather than read as
    // one of the two.
    if (value.is_discarded() || !value.is_object() || value.size() != 1) return std::nullopt;
    return value;
}

std::optional<std::string> text_of(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string line_of(const char* key, const json& value) {
    json object = json::object();
    object[key] = value;
    // Indent -1 gives compact output with no line breaks inside it, and ensure_ascii false keeps
    // UTF-8 as written. The replace handler substitutes invalid UTF-8 instead of throwing.
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

// view_json is inserted as given, so its text must fit the cut that parse_host_input makes: the
// prefix {"view": and a single closing brace.
std::string host_view_line(std::string_view view_json) { return "{\"view\":" + std::string(view_json) + "}\n"; }

std::string host_raise_line() { return "{\"raise\":true}\n"; }

Result<HostInput> parse_host_input(std::string_view line) {
    const auto object = parse_object(line);
    if (!object) return fail_text("not a line from the tray");
    if (const auto view = object->find("view"); view != object->end()) {
        if (!view->is_object()) return fail_text("a view that isn't an object");
        const auto title = view->find("title");
        if (title == view->end() || !title->is_string()) return fail_text("a view without a title");
        // The view goes to the page as the tray wrote it, its key order kept.
        std::string_view text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        constexpr std::string_view prefix = "{\"view\":";
        // The parsed object was already checked, and this check on the raw text makes the view
        // exactly the bytes between the prefix and the last brace. A line with a space after the
        // colon parses as JSON but is refused here.
        if (!text.starts_with(prefix) || !text.ends_with('}')) return fail_text("a view line of another form");
        text.remove_prefix(prefix.size());
        text.remove_suffix(1);
        return HostInput{host_input::View{std::string(text), title->get<std::string>()}};
    }
    // The value is compared with the boolean true, so "raise":false falls through to the final
    // refusal.
    if (const auto raise = object->find("raise"); raise != object->end() && *raise == true) {
        return HostInput{host_input::Raise{}};
    }
    if (auto script = text_of(*object, "probe")) return HostInput{host_input::Probe{std::move(*script)}};
    return fail_text("not a line from the tray");
}

std::string host_output_line(const HostOutput& output) {
    return std::visit(Overloaded{
                          [](const host_output::Version& v) { return line_of("version", v.text); },
                          [](const host_output::PageMessage& m) { return line_of("message", m.text); },
                          [](const host_output::Log& l) { return line_of("log", l.line); },
                          [](const host_output::Closed&) { return line_of("closed", true); },
                          [](const host_output::Failed& f) { return line_of("failed", f.text); },
                      },
                      output);
}

Result<HostOutput> parse_host_output(std::string_view line) {
    const auto object = parse_object(line);
    if (!object) return fail_text("not a line from the settings window");
    // Each key is looked up in turn. A key whose value isn't text, such as {"log":5}, matches
    // nothing and is refused.
    if (auto text = text_of(*object, "version")) return HostOutput{host_output::Version{std::move(*text)}};
    if (auto text = text_of(*object, "message")) return HostOutput{host_output::PageMessage{std::move(*text)}};
    if (auto text = text_of(*object, "log")) return HostOutput{host_output::Log{std::move(*text)}};
    if (auto text = text_of(*object, "failed")) return HostOutput{host_output::Failed{std::move(*text)}};
    if (const auto closed = object->find("closed"); closed != object->end() && *closed == true) {
        return HostOutput{host_output::Closed{}};
    }
    return fail_text("not a line from the settings window");
}

}  // namespace corvane
