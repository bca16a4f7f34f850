/*
 * Tests without_secret and without_secrets, which replace every copy of each secret in a text with
 * "(hidden)". A table fixes exact outputs for overlapping, touching and nested copies, empty
 * secrets and empty texts, and secrets that share letters with the marker. A random test then
 * draws texts and secrets from the marker's own letters and checks that no stretch left visible
 * between markers still holds a secret. hidden_with sends each table row to the one-secret or
 * many-secret function by how many secrets it has.
 */
#include "agent/base/secret.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace corvane {
namespace {

// One table row: what names the case in failure output, and shown is the exact expected result.
struct HidingCase {
    const char* what;
    std::string text;
    std::vector<std::string> secrets;
    std::string shown;
};

// without_secrets takes a braced list, so the count picks the call; rows with 0 or more than 3
// secrets fail the test and compare against an empty string.
std::string hidden_with(const std::string& text, const std::vector<std::string>& secrets) {
    switch (secrets.size()) {
        case 1: return without_secret(text, secrets[0]);
        case 2: return without_secrets(text, {secrets[0], secrets[1]});
        case 3: return without_secrets(text, {secrets[0], secrets[1], secrets[2]});
    }
    ADD_FAILURE() << "a case with " << secrets.size() << " secrets";
    return {};
}

TEST(Secret, EveryCopyIsHiddenAndTheReplacementIsNeverSearched) {
    // Overlapping copies merge into one marker: in "aaaaa b" the copies of "aa" at 0, 1, 2 and 3
    // cover all five letters, giving "(hidden) b". Inserted markers are not searched again, so the
    // "d" inside "(hidden)" survives in the first row.
    const std::vector<HidingCase> cases{
        {"a device code of one letter that the replacement holds", "this device code isn't known here", {"d"},
         "this (hidden)evice co(hidden)e isn't known here"},
        {"a secret equal to the replacement", "a (hidden) b", {"(hidden)"}, "a (hidden) b"},
        {"a secret inside the replacement", "hidden or hid", {"hid"}, "(hidden)den or (hidden)"},
        {"a secret holding the replacement", "x(hidden)x and (hidden)", {"x(hidden)x"}, "(hidden) and (hidden)"},
        {"overlapping copies, hidden whole", "aaaaa b", {"aa"}, "(hidden) b"},
        {"overlapping copies of a longer secret", "abababa|aba", {"aba"}, "(hidden)|(hidden)"},
        {"copies that touch", "tok-1tok-1 tok-1", {"tok-1"}, "(hidden) (hidden)"},
        {"a copy at each end", "s3 mid s3", {"s3"}, "(hidden) mid (hidden)"},
        {"no copy", "nothing here", {"tok-123"}, "nothing here"},
        {"a secret longer than the text", "tok", {"tok-123"}, "tok"},
        {"an empty secret", "any text", {""}, "any text"},
        {"an empty text", "", {"d"}, ""},
        {"several secrets", "code c0de, token t0k, both c0det0k", {"c0de", "t0k"},
         "code (hidden), token (hidden), both (hidden)"},
        {"one secret inside another", "a secret and a cre", {"secret", "cre"}, "a (hidden) and a (hidden)"},
        {"several secrets that overlap", "xxabcyy", {"ab", "bc"}, "xx(hidden)yy"},
        {"an empty secret among others", "key k and d", {"", "k", "d"}, "(hidden)ey (hidden) an(hidden) (hidden)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hidden_with(c.text, c.secrets), c.shown) << c.what;
    }
}

// Texts and secrets drawn from the letters of the replacement: the hiding
// ends, and no stretch left visible holds a copy of a secret.
TEST(Secret, NoCopyStaysVisibleForAnySecretAndText) {
    // A fixed seed makes all 2000 rounds the same on every run.
    std::mt19937 random(24);
    // The letters of "(hidden)" plus a space, so secrets often match pieces of the marker itself.
    const std::string letters = "hiden ";
    const auto draw = [&](std::size_t longest) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, longest)(random), ' ');
        for (char& c : text) c = letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string text = draw(40);
        const std::string first = draw(3);
        const std::string second = draw(4);
        const std::string shown = without_secrets(text, {first, second});
        // A bound on growth: a 40-character text may show at most 360 characters.
        ASSERT_LE(shown.size(), text.size() * 9) << text;
        std::size_t from = 0;
        for (;;) {
            const auto marker = shown.find("(hidden)", from);
            // The visible stretch runs from the end of the last marker to the next one, or to the
            // end when npos is passed as the length.
            const std::string visible = shown.substr(from, marker == std::string::npos ? marker : marker - from);
            for (const auto& secret : {first, second}) {
                // An empty secret is skipped because find("") matches at position 0 in any text.
                if (secret.empty()) continue;
                EXPECT_EQ(visible.find(secret), std::string::npos) << text << " / " << secret;
            }
            if (marker == std::string::npos) break;
            // 8 is the length of "(hidden)", so the search resumes just past the marker.
            from = marker + 8;
        }
    }
}

}  // namespace
}  // namespace corvane
