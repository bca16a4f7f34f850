/*
 * Writes and reads the JSON that carries a dialog request to the dialog program and its answer
 * back. Only the fields of the request's kind are written, and parse_dialog_request requires those
 * same fields for each kind. Paths go as base64url of their native bytes. Both parsers run through
 * read_json, which turns a parse failure, or any ShapeError the field readers throw, into a failed
 * Result naming the field but never the text.
 */
#include "agent/app/dialog_request.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "agent/base/base64url.h"
#include "agent/base/json_fields.h"

namespace corvane {

namespace {

using namespace json_fields;

// These are the words parse_dialog_request accepts; the return after the switch is reached only
// for a value outside the enum.
const char* kind_word(DialogRequest::Kind kind) {
    switch (kind) {
        case DialogRequest::Kind::Message: return "message";
        case DialogRequest::Kind::Folder: return "folder";
        case DialogRequest::Kind::SaveFile: return "save";
        case DialogRequest::Kind::Files: return "files";
    }
    return "message";
}

const char* level_word(BoxText::Level level) {
    switch (level) {
        case BoxText::Level::Information: return "information";
        case BoxText::Level::Warning: return "warning";
        case BoxText::Level::Error: return "error";
    }
    return "information";
}

// The path's native string is encoded as it is, with no conversion to UTF-8, so a name that isn't
// valid UTF-8 keeps its bytes.
std::string path_field(const std::filesystem::path& path) { return to_base64url(path.native()); }

std::optional<std::filesystem::path> optional_path(const Json& object, const std::string& key) {
    const auto text = optional_string(object, key);
    if (!text) return std::nullopt;
    // A missing key gives none, but a present one that doesn't decode fails the whole read.
    auto bytes = from_base64url(*text);
    if (!bytes) throw ShapeError{fmt::format("{} isn't a path's bytes", key)};
    return std::filesystem::path(std::move(*bytes));
}

// Texts are the program's own, but may show a path that isn't UTF-8: shown,
// not kept, so a stray byte becomes U+FFFD rather than failing the box.
std::string text_of(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Runs reader on a parsed JSON object; the reader's return type becomes the Result's value type.
template <typename Reader>
auto read_json(std::string_view json, const char* what, Reader reader) -> Result<decltype(reader(Json()))> {
    auto parsed = parse_json(json);
    if (!parsed) return fail_text(fmt::format("the {} isn't JSON: {}", what, parsed.error().text));
    try {
        // require_object and the reader throw ShapeError for a bad field; it is caught here so
        // each error starts with "the request" or "the answer".
        require_object(*parsed, fmt::format("the {}", what));
        return reader(*parsed);
    } catch (const ShapeError& shape) {
        return fail_text(fmt::format("the {}: {}", what, shape.text));
    }
}

}  // namespace

// Only the title and text are set; agree and cancel stay none, which makes it a plain box with one
// button.
DialogRequest plain_box(BoxText text) {
    DialogRequest request;
    request.title = "Corvane";
    request.text = std::move(text);
    return request;
}

std::string dialog_request_json(const DialogRequest& request) {
    Json value = Json::object();
    value["kind"] = kind_word(request.kind);
    value["title"] = request.title;
    // Level, text and buttons go only with a message; start goes only with a chooser, and only
    // when it is set.
    if (request.kind == DialogRequest::Kind::Message) {
        value["level"] = level_word(request.text.level);
        value["text"] = request.text.text;
        if (request.agree) value["agree"] = *request.agree;
        if (request.cancel) value["cancel"] = *request.cancel;
    } else {
        if (request.start) value["start"] = path_field(*request.start);
    }
    if (request.kind == DialogRequest::Kind::SaveFile) {
        value["proposed"] = request.proposed;
        value["filter_name"] = request.filter_name;
        value["extension"] = request.extension;
    }
    if (request.kind == DialogRequest::Kind::Files) {
        value["filter_name"] = request.filter_name;
        value["extensions"] = request.extensions;
    }
    return text_of(value);
}

Result<DialogRequest> parse_dialog_request(std::string_view json) {
    return read_json(json, "request", [](const Json& value) {
        DialogRequest request;
        // An unknown kind fails the whole request rather than falling back to a message.
        const std::string kind = required_string(value, "kind");
        if (kind == "message") {
            request.kind = DialogRequest::Kind::Message;
        } else if (kind == "folder") {
            request.kind = DialogRequest::Kind::Folder;
        } else if (kind == "save") {
            request.kind = DialogRequest::Kind::SaveFile;
        } else if (kind == "files") {
            request.kind = DialogRequest::Kind::Files;
        } else {
            throw ShapeError{"kind should be message, folder, save or files"};
        }
        request.title = required_string(value, "title");
        if (request.kind == DialogRequest::Kind::Message) {
            const std::string level = required_string(value, "level");
            if (level == "information") {
                request.text.level = BoxText::Level::Information;
            } else if (level == "warning") {
                request.text.level = BoxText::Level::Warning;
            } else if (level == "error") {
                request.text.level = BoxText::Level::Error;
            } else {
                throw ShapeError{"level should be information, warning or error"};
            }
            request.text.text = required_string(value, "text");
            request.agree = optional_string(value, "agree");
            request.cancel = optional_string(value, "cancel");
            // Both buttons or neither: one alone is a shape error.
            if (request.agree.has_value() != request.cancel.has_value()) {
                throw ShapeError{"agree and cancel come together"};
            }
        } else {
            request.start = optional_path(value, "start");
        }
        if (request.kind == DialogRequest::Kind::SaveFile) {
            request.proposed = required_string(value, "proposed");
            request.filter_name = required_string(value, "filter_name");
            request.extension = required_string(value, "extension");
        }
        if (request.kind == DialogRequest::Kind::Files) {
            request.filter_name = required_string(value, "filter_name");
            const auto found = value.find("extensions");
            // Unlike start, extensions must be present for Files, though it may be an empty list.
            if (found == value.end() || !found->is_array()) throw ShapeError{"extensions should be a list"};
            for (const auto& extension : *found) {
                if (!extension.is_string()) throw ShapeError{"extensions should be texts"};
                request.extensions.push_back(extension.get<std::string>());
            }
        }
        return request;
    });
}

std::string dialog_answer_json(const DialogAnswer& answer) {
    Json value = Json::object();
    // agreed is always written, so parse_dialog_answer can require it for every kind.
    value["agreed"] = answer.agreed;
    if (answer.path) value["path"] = path_field(*answer.path);
    // paths is left out when empty; the parser then gives an empty list, the same as a cancelled
    // choice.
    if (!answer.paths.empty()) {
        value["paths"] = Json::array();
        for (const auto& path : answer.paths) value["paths"].push_back(path_field(path));
    }
    return text_of(value);
}

Result<DialogAnswer> parse_dialog_answer(std::string_view json) {
    return read_json(json, "answer", [](const Json& value) {
        DialogAnswer answer;
        answer.agreed = as_bool(required_field(value, "agreed"), "agreed");
        answer.path = optional_path(value, "path");
        // paths may be absent; when it is present, each item must be a string that decodes, or the
        // whole answer fails.
        if (const auto found = value.find("paths"); found != value.end()) {
            if (!found->is_array()) throw ShapeError{"paths should be a list"};
            for (const auto& item : *found) {
                // A non-string item becomes none, so it fails with the same message as bad
                // base64url.
                auto bytes = item.is_string() ? from_base64url(item.get<std::string>()) : std::nullopt;
                if (!bytes) throw ShapeError{"paths should be paths' bytes"};
                answer.paths.emplace_back(std::move(*bytes));
            }
        }
        return answer;
    });
}

}  // namespace corvane
