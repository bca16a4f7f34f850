#include "agent/base/secret.h"

#include <sodium.h>

#include <ostream>
#include <vector>

namespace corvane {

std::ostream& operator<<(std::ostream& out, const Secret&) { return out << redacted_text; }

std::string without_secrets(std::string_view text, std::initializer_list<std::string_view> secrets) {
    // Marked first and replaced after, so that no copy is looked for in what
    // replaced another, and overlapping copies are hidden whole.
    std::vector<bool> hidden(text.size(), false);
    for (const std::string_view secret : secrets) {
        if (secret.empty()) continue;
        std::size_t marked_to = 0;
        for (auto at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1)) {
            for (std::size_t i = std::max(at, marked_to); i < at + secret.size(); ++i) hidden[i] = true;
            marked_to = at + secret.size();
        }
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!hidden[i]) {
            out += text[i];
        } else if (i == 0 || !hidden[i - 1]) {
            out += "(hidden)";
        }
    }
    return out;
}

bool same_secret(std::string_view given, std::string_view secret) {
    // The secret's length is no secret: only its bytes are compared in constant time.
    if (given.size() != secret.size() || secret.empty()) return false;
    return sodium_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

}  // namespace corvane
