/*
 * Compresses a buffer into a single gzip member with one deflate call. Failures throw
 * std::runtime_error rather than failing a test.
 */
#include "tests/support/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace corvane::testing {

std::string gzip(std::string_view bytes, int level) {
    z_stream stream{};
    // 16 above the window bits asks zlib for a gzip header and trailer.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib can't start compressing");
    }
    // With the output sized by deflateBound, one Z_FINISH call is enough, and the result is
    // trimmed to total_out.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trimming and deflateEnd come before the result check, so the stream is freed even when the
    // function throws.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib couldn't compress");
    return out;
}

}  // namespace corvane::testing
