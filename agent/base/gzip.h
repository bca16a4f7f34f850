// gzip bodies for uploads: a whole buffer at once, at the fastest level, as
// the processor and the API server take them. libdeflate compresses a
// buffer about twice as fast as zlib's level 1 and a little smaller
// (tools/bench/gzip_piece_bench.cpp).
//
// A compressor keeps its working memory between calls; one belongs to one
// thread at a time. Compressing fails only when that memory can't be had.
#pragma once

#include <string>
#include <string_view>

#include "agent/base/result.h"

struct libdeflate_compressor;

namespace corvane {

class GzipCompressor {
public:
    explicit GzipCompressor(int level = 1);
    ~GzipCompressor();
    GzipCompressor(GzipCompressor&& other) noexcept;
    GzipCompressor& operator=(GzipCompressor&& other) noexcept;
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    // A complete gzip member holding bytes.
    Result<std::string> compress(std::string_view bytes);

private:
    int level_;
    libdeflate_compressor* compressor_ = nullptr;
};

}  // namespace corvane
