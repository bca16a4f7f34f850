/*
 * Streaming gzip on zlib, plus a running CRC-32 with length. The encoder and the decoder each own
 * a z_stream and an output buffer behind State. Each call hands zlib its input in slices under
 * zlib's 32-bit limit and passes every filled part of the buffer to the sink as soon as it is
 * produced, stopping at the sink's first error. The encoder takes write calls followed by one
 * finish; the decoder accepts input in any pieces and reports whether it last stopped at a
 * member's end.
 */
#include "agent/base/gzip_stream.h"

#include <zlib.h>

#include <limits>
#include <vector>

namespace corvane {

namespace {

// zlib counts in 32-bit units: feed it at most this much at a time.
constexpr std::size_t zlib_chunk = std::numeric_limits<uInt>::max() / 2;

}  // namespace

void ByteCheck::add(std::string_view bytes) {
    // Counted in full before the loop, so length holds the whole byte count even for input longer
    // than one slice.
    length += bytes.size();
    while (!bytes.empty()) {
        const std::size_t part = std::min(bytes.size(), zlib_chunk);
        // crc32_z continues from the previous value, so feeding pieces one by one gives the same
        // result as one call over all of them.
        crc = static_cast<std::uint32_t>(
            crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(part)));
        bytes.remove_prefix(part);
    }
}

struct GzipEncoder::State {
    z_stream stream{};
    // Records whether deflateInit2 succeeded; the destructor ends only a stream that was set up,
    // and run refuses to work without one.
    bool ready = false;
    std::vector<char> buffer;
    ~State() {
        if (ready) deflateEnd(&stream);
    }
};

GzipEncoder::GzipEncoder(int level, std::size_t buffer_size) : state_(std::make_unique<State>()) {
    state_->buffer.resize(buffer_size);
    // 15 + 16: a gzip header and trailer around the deflate stream, with no file name.
    state_->ready = deflateInit2(&state_->stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipEncoder::~GzipEncoder() = default;

Status GzipEncoder::run(std::string_view bytes, int flush, const ByteSink& sink) {
    if (!state_->ready) return fail_text("no memory to compress with");
    z_stream& stream = state_->stream;
    std::vector<char>& buffer = state_->buffer;
    do {
        const std::size_t part = std::min(bytes.size(), zlib_chunk);
        // zlib's field is a non-const pointer, but deflate only reads the input through it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(part);
        // Only the last slice carries the caller's flush, so earlier slices can't finish the
        // stream early.
        const int step_flush = part == bytes.size() ? flush : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            result = deflate(&stream, step_flush);
            if (result == Z_STREAM_ERROR) return fail_text("the compressor broke down");
            const std::size_t produced = buffer.size() - stream.avail_out;
            if (produced > 0) {
                if (auto sent = sink(std::string_view(buffer.data(), produced)); !sent) return sent;
            }
        } while (stream.avail_out == 0 || (step_flush == Z_FINISH && result != Z_STREAM_END));
        bytes.remove_prefix(part);
    } while (!bytes.empty());
    return {};
}

Status GzipEncoder::write(std::string_view bytes, const ByteSink& sink) {
    // Empty input returns at once rather than calling deflate with no data.
    if (bytes.empty()) return {};
    return run(bytes, Z_NO_FLUSH, sink);
}

// Empty input with Z_FINISH runs the outer loop once, flushing what deflate holds and writing the
// trailer.
Status GzipEncoder::finish(const ByteSink& sink) { return run({}, Z_FINISH, sink); }

struct GzipDecoder::State {
    z_stream stream{};
    bool ready = false;
    bool member_end = false;  // nothing fed yet is no gzip either
    std::vector<char> buffer = std::vector<char>(256 * 1024);
    ~State() {
        if (ready) inflateEnd(&stream);
    }
};

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {
    // 15 + 16 accepts only gzip-wrapped data, not raw deflate or zlib streams.
    state_->ready = inflateInit2(&state_->stream, 15 + 16) == Z_OK;
}

GzipDecoder::~GzipDecoder() = default;

Status GzipDecoder::feed(std::string_view compressed, const ByteSink& sink) {
    if (!state_->ready) return fail_text("no memory to decompress with");
    z_stream& stream = state_->stream;
    std::vector<char>& buffer = state_->buffer;
    while (!compressed.empty()) {
        const std::size_t part = std::min(compressed.size(), zlib_chunk);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        stream.avail_in = static_cast<uInt>(part);
        while (stream.avail_in > 0) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_MEM_ERROR) return fail_text("no memory to decompress with");
            if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
                return fail_text("it isn't gzip data, or it is damaged");
            }
            // Overwritten on every inflate call, so it tells whether the latest output ended a
            // member.
            state_->member_end = result == Z_STREAM_END;
            const std::size_t produced = buffer.size() - stream.avail_out;
            if (produced > 0) {
                if (auto sent = sink(std::string_view(buffer.data(), produced)); !sent) return sent;
            }
            // Another member may follow; anything else after a member is damage.
            if (result == Z_STREAM_END) inflateReset(&stream);
            // Z_BUF_ERROR with no output means inflate can make no progress, and the inner loop
            // would otherwise repeat on the same input.
            if (result == Z_BUF_ERROR && produced == 0) break;
        }
        compressed.remove_prefix(part);
    }
    return {};
}

// Lets a caller tell, once input ends, a complete stream from one cut off inside a member.
bool GzipDecoder::at_member_end() const { return state_->member_end; }

}  // namespace corvane
