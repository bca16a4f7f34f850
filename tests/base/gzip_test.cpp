// Upload bodies: a gzip member any gzip reader takes back to the same bytes.
#include "agent/base/gzip.h"

#include <gtest/gtest.h>

#include "tests/support/gunzip.h"

namespace corvane {
namespace {

using testing::gunzip;

TEST(Gzip, CompressesToAMemberThatReadsBackWhole) {
    GzipCompressor gzip;
    std::string log;
    for (int i = 0; log.size() < 1048576; ++i) {
        log += "12/14/2026 20:16:02.410-5  SPELL_DAMAGE,Player-1305-0A1B2C3D," + std::to_string(i * 7919) + "\n";
    }
    for (const std::string& bytes : {std::string(), std::string("hello\n"), log}) {
        auto compressed = gzip.compress(bytes);
        ASSERT_TRUE(compressed);
        EXPECT_EQ(compressed->substr(0, 2), "\x1f\x8b");
        EXPECT_EQ(gunzip(*compressed), bytes);
    }
    // A log compresses well at the fastest level.
    EXPECT_LT(gzip.compress(log)->size(), log.size() / 4);
}

}  // namespace
}  // namespace corvane
