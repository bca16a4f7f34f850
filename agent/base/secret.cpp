#include "agent/base/secret.h"

#include <ostream>

namespace corvane {

std::ostream& operator<<(std::ostream& out, const Secret&) { return out << redacted_text; }

std::string without_secret(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        text.replace(at, secret.size(), "(hidden)");
    }
    return text;
}

}  // namespace corvane
