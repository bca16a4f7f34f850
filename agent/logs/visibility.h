// Who can see the keys of an upload of older logs.
#pragma once

#include <optional>
#include <string_view>

namespace corvane {

enum class Visibility { Party, Private, Public };

// "party", "private" or "public": the word the server takes.
constexpr const char* visibility_word(Visibility visibility) {
    switch (visibility) {
        case Visibility::Party: return "party";
        case Visibility::Private: return "private";
        case Visibility::Public: return "public";
    }
    return "party";
}

constexpr std::optional<Visibility> visibility_from_word(std::string_view word) {
    for (Visibility v : {Visibility::Party, Visibility::Private, Visibility::Public}) {
        if (word == visibility_word(v)) return v;
    }
    return std::nullopt;
}

}  // namespace corvane
