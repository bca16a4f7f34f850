// A box or a file chooser asked of the dialog program (corvane-tray-dialog)
// and its answer: JSON on the program's standard input, JSON on its standard
// output. Paths travel as their bytes (base64url), so a folder whose name
// isn't UTF-8 comes back as it was picked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/app/dialog_texts.h"
#include "agent/base/result.h"

namespace corvane {

struct DialogRequest {
    enum class Kind { Message, Folder, SaveFile, Files };
    Kind kind = Kind::Message;
    std::string title;
    BoxText text;                        // Message
    std::optional<std::string> agree;    // Message: the agreeing button; none for a plain box
    std::optional<std::string> cancel;   // Message, with agree
    std::optional<std::filesystem::path> start;  // Folder, SaveFile and Files
    std::string proposed;                // SaveFile: the file name offered
    std::string filter_name;             // SaveFile and Files
    std::string extension;               // SaveFile, without the dot
    std::vector<std::string> extensions;  // Files, without the dots
    bool operator==(const DialogRequest&) const = default;
};

struct DialogAnswer {
    bool agreed = false;                        // Message
    std::optional<std::filesystem::path> path;  // Folder and SaveFile: none when cancelled
    std::vector<std::filesystem::path> paths;   // Files: none when cancelled
    bool operator==(const DialogAnswer&) const = default;
};

// A plain box titled "Corvane", with one OK button.
DialogRequest plain_box(BoxText text);

std::string dialog_request_json(const DialogRequest& request);
// Errors: "the request isn't JSON", "the request has no {field}" and the like;
// never the text itself.
Result<DialogRequest> parse_dialog_request(std::string_view json);

std::string dialog_answer_json(const DialogAnswer& answer);
Result<DialogAnswer> parse_dialog_answer(std::string_view json);

}  // namespace corvane
