// The error of every call to the API server, in the three kinds callers
// branch on. Its text goes into notes and the tray's problem line, so it
// quotes the url and never the token.
#pragma once

#include <string>

namespace corvane {

struct ApiError {
    enum class Kind {
        Unreachable,  // a temporary problem: retry, or show the server as unreachable
        NotSignedIn,  // the server no longer accepts the token
        Refused,      // any other failure
    };
    Kind kind = Kind::Unreachable;
    std::string detail;   // Unreachable: the whole text; NotSignedIn: the server's base address
    std::string url;      // Refused
    long status = 0;      // Refused
    std::string message;  // Refused

    static ApiError unreachable(std::string text) { return {Kind::Unreachable, std::move(text), {}, 0, {}}; }
    static ApiError not_signed_in(std::string server) { return {Kind::NotSignedIn, std::move(server), {}, 0, {}}; }
    static ApiError refused(std::string url, long status, std::string message) {
        return {Kind::Refused, {}, std::move(url), status, std::move(message)};
    }

    std::string text() const;
    bool operator==(const ApiError&) const = default;
};

}  // namespace corvane
