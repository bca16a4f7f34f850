// One send of an account file, as it runs on the worker thread: read the
// file, check it didn't change meanwhile, find or make its id, skip content
// that already went up (or that the server refused), compress, PUT, record.
// It owns copies of everything it uses, so the service can go on meanwhile;
// it blocks for at most the client's time limit. Every failure is an outcome.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "agent/api/api_client.h"
#include "agent/base/clock.h"
#include "agent/config/credentials.h"

namespace corvane {

inline constexpr std::uint64_t character_file_limit = 8388608;  // bytes, before compression

struct CharacterSend {
    ApiClient api;
    Credentials credentials;
    std::filesystem::path state_file;  // character-data.json
    std::filesystem::path file;
    std::string account;
    WallTime modified;  // as the pass last saw it
    std::optional<std::string> refused_sha256;
    std::shared_ptr<const Clock> clock;
};

namespace send_outcome {
struct Sent {
    std::string file_id;
    std::string sha256;
    std::uint64_t size = 0;
    WallTime at;
    std::optional<std::string> record_error;  // "couldn't note what was sent: {}"
};
// Nothing needed sending: this content went up already, or was refused.
struct AlreadySent {};
// The file changed while it was read; the pass waits for it to settle again.
struct Changed {};
struct TooManyUploads {
    Duration wait;
};
struct Failed {
    enum class Kind {
        Unreachable,  // the server couldn't be reached: retried with the back-off
        NotSignedIn,  // the server no longer takes the token
        Refused,      // the server refused this content
        Other,        // anything else, on this computer or from the server
    };
    Kind kind = Kind::Other;
    std::string text;
    std::optional<std::string> refused_sha256;  // Refused: the content it refused
    std::string refused_token;                  // NotSignedIn: the token it no longer takes
};
}  // namespace send_outcome

using SendOutcome = std::variant<send_outcome::Sent, send_outcome::AlreadySent, send_outcome::Changed,
                                 send_outcome::TooManyUploads, send_outcome::Failed>;

SendOutcome send_character_file(const CharacterSend& send);

// An account file's bytes, at most character_file_limit of them; the error is
// "couldn't read a character data file: {}" with the system's words or "over 8 MB".
Result<std::string> read_character_file(const std::filesystem::path& path);

}  // namespace corvane
