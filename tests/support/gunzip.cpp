/*
 * Test-side gzip through zlib. gunzip inflates a body and reports problems as non-fatal test
 * failures rather than throwing; gzip_of deflates in one pass. Both add 16 to MAX_WBITS, which
 * makes zlib expect or write a gzip header and trailer.
 */
#include "tests/support/gunzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace corvane::testing {

std::string gunzip(const std::string &compressed) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    std::string out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    // Inflates into the 64 KiB buffer one chunk at a time, appending whatever each pass produced,
    // until inflate returns anything but Z_OK.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    // Both checks are needed: two gzip members back to back end the loop with Z_STREAM_END and
    // still leave the second member's bytes in avail_in.
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);
    inflateEnd(&stream);
    return out;
}

std::string gzip_of(const std::string &bytes, int level) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound sizes the output so that a single Z_FINISH call can finish; the string is then
    // cut to total_out.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace corvane::testing
