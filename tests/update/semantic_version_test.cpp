/*
 * Checks parse_semantic_version and the ordering of SemanticVersion against semantic versioning
 * precedence. One test walks an ascending chain, compares each pair of neighbours both ways, and
 * shows that build metadata never changes equality. The other feeds malformed strings and expects
 * each error sentence word for word. The version helper reports a parse failure and returns a
 * default version, so a test keeps running.
 */
#include "agent/update/semantic_version.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

SemanticVersion version(std::string_view text) {
    auto parsed = parse_semantic_version(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed ? "" : parsed.error().text);
    return parsed ? parsed.value() : SemanticVersion{};
}

TEST(SemanticVersion, PrecedenceFollowsTheStandardChain) {
    // Each ranks below the next.
    const std::vector<std::string> chain{"0.9.99",      "0.10.0-alpha",  "0.10.0-alpha.1", "0.10.0-alpha.beta",
                                         "0.10.0-beta", "0.10.0-beta.2", "0.10.0-beta.11", "0.10.0-rc.1",
                                         "0.10.0",      "0.10.1",        "0.11.0-rc.1",    "0.11.0",
                                         "1.0.0",       "10.0.0",        "18446744073709551615.0.0"};
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        EXPECT_LT(version(chain[i]), version(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(version(chain[i + 1]), version(chain[i])) << chain[i + 1] << " > " << chain[i];
    }
    // Build metadata after "+" is ignored when comparing, so both pairs compare equal.
    EXPECT_EQ(version("0.11.0+build.5"), version("0.11.0"));
    EXPECT_EQ(version("1.2.3-rc.1+001"), version("1.2.3-rc.1+exp.sha"));
}

TEST(SemanticVersion, RefusesWhatIsNotAVersionWithoutRepeatingIt) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases{
        {"", "it is empty"},
        {"0.11", "it doesn't have three numbers separated by dots"},
        {"0.11.0.1", "it doesn't have three numbers separated by dots"},
        {"v0.11.0", "the major number is missing or not a number"},
        {"0.x.0", "the minor number is missing or not a number"},
        {"0.11.", "the patch number is missing or not a number"},
        {"01.1.0", "the major number has a leading zero"},
        {"0.11.0-", "the pre-release has an empty identifier"},
        {"0.11.0-rc..1", "the pre-release has an empty identifier"},
        {"0.11.0-rc.01", "the pre-release has a number with a leading zero"},
        {"0.11.0-r\xc3\xa9", "the pre-release holds a character other than letters, digits and hyphens"},
        {"0.11.0+", "the build metadata has an empty identifier"},
        {"0.11.0 ", "the patch number is missing or not a number"},
        {"99999999999999999999.0.0", "the major number is too large"},
    };
    // Each sentence names the faulty part and never quotes the input back. A trailing space, for
    // example, is reported as a bad patch number.
    for (const auto& c : cases) {
        auto parsed = parse_semantic_version(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error().text, c.error) << c.text;
    }
    // Leading zeros are allowed in build metadata only.
    EXPECT_TRUE(parse_semantic_version("0.11.0+001").ok());
}

}  // namespace
}  // namespace corvane
