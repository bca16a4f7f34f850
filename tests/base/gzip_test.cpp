// Upload bodies: a gzip member any gzip reader takes back to the same bytes.
#include "agent/base/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace corvane {
namespace {

std::string gunzip(const std::string& compressed) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    std::string out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);
    inflateEnd(&stream);
    return out;
}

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
