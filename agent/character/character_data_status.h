// What the tray and the command line show of the character data upload.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "agent/base/clock.h"

namespace corvane {

struct CharacterDataProblem {
    enum class Kind {
        Retrying,  // the server couldn't be reached, or asked for a pause
        Refused,   // the server refused the file
        Other,
    };
    Kind kind = Kind::Other;
    std::string text;
    bool operator==(const CharacterDataProblem&) const = default;
};

struct CharacterDataStatus {
    std::optional<CharacterDataProblem> problem;  // the pass-wide one first, else the first file's
    std::size_t account_files = 0;
    std::optional<WallTime> last_upload;
    std::optional<bool> sharing;  // share_character_data; absent: never chosen
    bool operator==(const CharacterDataStatus&) const = default;
};

}  // namespace corvane
