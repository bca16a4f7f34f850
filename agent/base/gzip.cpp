#include "agent/base/gzip.h"

#include <libdeflate.h>

#include <utility>

namespace corvane {

GzipCompressor::GzipCompressor(int level) : level_(level) {}

GzipCompressor::~GzipCompressor() {
    if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
}

GzipCompressor::GzipCompressor(GzipCompressor&& other) noexcept
    : level_(other.level_), compressor_(std::exchange(other.compressor_, nullptr)) {}

GzipCompressor& GzipCompressor::operator=(GzipCompressor&& other) noexcept {
    if (this != &other) {
        if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
        level_ = other.level_;
        compressor_ = std::exchange(other.compressor_, nullptr);
    }
    return *this;
}

Result<std::string> GzipCompressor::compress(std::string_view bytes) {
    // Allocated on first use: a live upload that never sends holds none.
    if (compressor_ == nullptr) compressor_ = libdeflate_alloc_compressor(level_);
    if (compressor_ == nullptr) return fail_text("no memory to compress with");
    std::string out(libdeflate_gzip_compress_bound(compressor_, bytes.size()), '\0');
    const std::size_t size = libdeflate_gzip_compress(compressor_, bytes.data(), bytes.size(), out.data(), out.size());
    // The bound always suffices; a zero would mean libdeflate broke its promise.
    if (size == 0) return fail_text("couldn't compress the upload");
    out.resize(size);
    return out;
}

}  // namespace corvane
