// A bearer secret: the sign-in token, an upload pass. Its text form is
// "<redacted>" wherever it is formatted or printed, so that it can't slip
// into a note, a status, an error or a test's failure message; only reveal()
// gives the value, for the one header that carries it.
#pragma once

#include <fmt/format.h>

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

namespace corvane {

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) {}

    const std::string& reveal() const { return value_; }
    bool empty() const { return value_.empty(); }
    bool operator==(const Secret&) const = default;

private:
    std::string value_;
};

inline constexpr std::string_view redacted_text = "<redacted>";

std::ostream& operator<<(std::ostream& out, const Secret& secret);

// A peer may quote back what it was sent: every stretch of text that lies in
// a copy of one of the secrets becomes "(hidden)", copies that overlap or
// touch becoming one. Only the text as given is searched, never the
// replacement, so this ends for every secret and text. An empty secret hides
// nothing.
std::string without_secrets(std::string_view text, std::initializer_list<std::string_view> secrets);
inline std::string without_secret(std::string_view text, std::string_view secret) {
    return without_secrets(text, {secret});
}

// Whether a text a peer gave equals the secret, in a time that depends on
// their lengths alone, so a peer can't learn the secret a byte at a time
// from how long a refusal takes.
bool same_secret(std::string_view given, std::string_view secret);

}  // namespace corvane

template <>
struct fmt::formatter<corvane::Secret> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const corvane::Secret&, Context& context) const {
        return fmt::formatter<std::string_view>::format(corvane::redacted_text, context);
    }
};
