// gzip streams for files too large to hold in memory: an encoder that writes
// one member through a fixed output buffer, a decoder that reads members back,
// and the length and CRC-32 by which two byte streams are compared. zlib does
// the work: libdeflate (gzip.h) only compresses whole buffers.
//
// Each object belongs to one thread at a time. Failures are values: the
// sink's own error, or a sentence about memory or corrupt data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "agent/base/result.h"

namespace corvane {

// The length and CRC-32 (gzip's checksum) of a byte stream, counted as it passes.
struct ByteCheck {
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    void add(std::string_view bytes);
    bool operator==(const ByteCheck&) const = default;
};

// Receives the bytes a stream produces, in order.
using ByteSink = std::function<Status(std::string_view bytes)>;

class GzipEncoder {
public:
    // buffer_size bytes of compressed output are gathered before each call of the sink.
    GzipEncoder(int level, std::size_t buffer_size);
    ~GzipEncoder();
    GzipEncoder(const GzipEncoder&) = delete;
    GzipEncoder& operator=(const GzipEncoder&) = delete;

    Status write(std::string_view bytes, const ByteSink& sink);
    // Ends the member and hands the sink everything still buffered.
    Status finish(const ByteSink& sink);

private:
    Status run(std::string_view bytes, int flush, const ByteSink& sink);
    struct State;
    std::unique_ptr<State> state_;
};

class GzipDecoder {
public:
    GzipDecoder();
    ~GzipDecoder();
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    // Decodes the next compressed bytes; a member may follow another, as gzip allows.
    Status feed(std::string_view compressed, const ByteSink& sink);
    // Whether everything fed so far ends at the end of a member.
    bool at_member_end() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvane
