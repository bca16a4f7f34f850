// The update manifest the update host serves at /latest/update.json: the
// newest version, its notes, and one entry per system naming that system's
// setup program, its signature and its package kind.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/result.h"

namespace corvane {

struct Entry {
    std::string url;        // its last "/"-separated segment is the file's name
    std::string signature;  // standard base64 of the .minisig file's text
    std::string format;     // the package kind
    bool operator==(const Entry&) const = default;
};

struct Manifest {
    std::string version;  // as written, white space and one leading "v" dropped
    std::optional<std::string> notes;
    // By platform key; an entry that can't be read holds why.
    std::map<std::string, Result<Entry>> platforms;
};

// Reads the manifest's JSON; unknown keys are ignored. The error is the
// reason alone, never a piece of the text.
Result<Manifest> parse_manifest(std::string_view text);

// The setup program's file name: the last "/"-separated segment of url.
std::string file_name_of(std::string_view url);

}  // namespace corvane
