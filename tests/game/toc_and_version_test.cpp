/*
 * Tests the .toc field reader, the parser for the Interface list, and the dotted-version
 * comparison, each on literal text. Every case gives the value expected or an absence. Reading
 * must tolerate spacing, case, CR ends and a last line without a break, while comparison gives no
 * answer for anything that isn't digits joined by single dots.
 */
#include <gtest/gtest.h>

#include "agent/game/toc_fields.h"
#include "agent/game/version_order.h"

namespace corvane {
namespace {

TEST(TocField, ReadsTheFirstMatchingHashLine) {
    // A single-hash line isn't a field; the Notes value keeps its own colon, so a line splits at
    // its first colon.
    const std::string toc =
        "## Interface: 120007, 120100\r\n"
        "## Interface-Mists: 50503\r\n"
        "# Version: 9.9.9\r\n"
        "##   version  :  1.4.0 \r\n"
        "## Version: 2.0.0\r\n"
        "## Notes: Logs: all of them\n"
        "##NoSpace:x\n"
        "Core.lua\r\n"
        "## Last: no line break";
    struct Case {
        const char* key;
        std::optional<std::string> value;
    };
    for (const auto& [key, value] : std::vector<Case>{
             {"Interface", "120007, 120100"},
             {"interface-mists", "50503"},
             {"Version", "1.4.0"},  // keys trimmed and compared without regard to case; the first wins
             {"Notes", "Logs: all of them"},
             {"NoSpace", "x"},
             {"Last", "no line break"},
             {"Title", std::nullopt},
             {"Core.lua", std::nullopt},
         }) {
        EXPECT_EQ(toc_field(toc, key), value) << key;
    }
    // Empty text has no fields.
    EXPECT_EQ(toc_field("", "Version"), std::nullopt);
}

TEST(TocField, InterfaceNumbersPassOverWhatIsntANumber) {
    EXPECT_EQ(toc_interface_numbers("120007, 120100"), (std::vector<std::uint32_t>{120007, 120100}));
    // Spaces are trimmed, and empty or non-numeric items are skipped rather than failing the whole
    // list.
    EXPECT_EQ(toc_interface_numbers(" 110200 ,x, ,120001,"), (std::vector<std::uint32_t>{110200, 120001}));
    EXPECT_TRUE(toc_interface_numbers("").empty());
    // 99999999999 is larger than the uint32 maximum of 4294967295, so it is dropped, leaving the
    // list empty.
    EXPECT_TRUE(toc_interface_numbers("99999999999").empty());
}

TEST(VersionOrder, ComparesNumberByNumberWithZerosPadded) {
    using std::strong_ordering;
    struct Case {
        const char* a;
        const char* b;
        std::optional<strong_ordering> order;
    };
    for (const auto& [a, b, order] : std::vector<Case>{
             {"1.2.1", "1.2.1", strong_ordering::equal},
             {"1.2", "1.2.0.0", strong_ordering::equal},
             {"01.2", "1.2", strong_ordering::equal},
             {"1.2.0", "1.2.1", strong_ordering::less},
             {"1.10", "1.9", strong_ordering::greater},
             {"2", "1.99.99", strong_ordering::greater},
             {"1.3.0", "1.2.1", strong_ordering::greater},
             {"", "1.2.1", std::nullopt},
             {"1..2", "1.2.1", std::nullopt},
             {"1.2.", "1.2.1", std::nullopt},
             {"v1.2", "1.2.1", std::nullopt},
             {"1.2.1-beta", "1.2.1", std::nullopt},
             {"1.2.1", " 1.2.1", std::nullopt},
             {"99999999999999999999999", "1", std::nullopt},
         }) {
        EXPECT_EQ(compare_versions(a, b), order) << a << " vs " << b;
    }
}

}  // namespace
}  // namespace corvane
