// What an upload step has to say: a plain sentence for the note sink, a
// problem that the service notes as "{}; retrying", or a recovery, noted as
// "recovered".
#pragma once

#include <string>
#include <vector>

namespace corvane {

struct UploadNote {
    enum class Kind { Plain, Retry, Recovery };
    Kind kind = Kind::Plain;
    std::string text;
    bool operator==(const UploadNote&) const = default;
};

using UploadNotes = std::vector<UploadNote>;

}  // namespace corvane
