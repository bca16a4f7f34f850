#include "devserver/request_body.h"

#include <httplib.h>
#include <libdeflate.h>

#include <algorithm>
#include <memory>

namespace corvane::devserver {

namespace {

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

libdeflate_decompressor* thread_decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Reads what httplib gives, keeping at most limit bytes.
ReadBody::Outcome read_raw(const httplib::ContentReader& reader, std::size_t limit, std::string& into) {
    bool too_big = false;
    const bool read = reader([&](const char* data, size_t size) {
        too_big = into.size() + size > limit;
        if (!too_big) into.append(data, size);
        return !too_big;
    });
    if (too_big) return ReadBody::Outcome::TooBig;
    return read ? ReadBody::Outcome::Read : ReadBody::Outcome::Unreadable;
}

// The gzip members of compressed, one after another, holding at most limit bytes.
ReadBody::Outcome gunzip(std::string_view compressed, std::size_t limit, std::string& into) {
    libdeflate_decompressor* decompressor = thread_decompressor();
    // A gzip member ends in its size (modulo 2^32); for the usual one member
    // that is the whole size. A body cut short ends in other bytes, so a size
    // over the limit is only a guess: decoding tells a damaged body from a big one.
    if (compressed.size() < 18 || decompressor == nullptr) return ReadBody::Outcome::Unreadable;
    const auto* tail = reinterpret_cast<const unsigned char*>(compressed.data() + compressed.size() - 4);
    const std::size_t last_size = tail[0] | tail[1] << 8 | tail[2] << 16 | std::size_t(tail[3]) << 24;
    for (std::size_t room : {std::min(last_size, limit), limit}) {
        into.assign(room, '\0');
        std::size_t in = 0;
        std::size_t out = 0;
        libdeflate_result result = LIBDEFLATE_SUCCESS;
        while (in < compressed.size() && result == LIBDEFLATE_SUCCESS) {
            std::size_t used = 0;
            std::size_t made = 0;
            result = libdeflate_gzip_decompress_ex(decompressor, compressed.data() + in, compressed.size() - in,
                                                   into.data() + out, room - out, &used, &made);
            in += used;
            out += made;
        }
        if (result == LIBDEFLATE_SUCCESS) {
            into.resize(out);
            return ReadBody::Outcome::Read;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) return ReadBody::Outcome::Unreadable;
        // Several members: only the last one's size was known.
    }
    return ReadBody::Outcome::TooBig;
}

}  // namespace

ReadBody read_body(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit,
                   httplib::Response& response) {
    ReadBody body;
    body.gzip = request.get_header_value("Content-Encoding") == "gzip";
    if (body.gzip) {
        // httplib looks at the header only when the body is read: without it,
        // it hands the body over as sent. The request isn't const, only the
        // reference httplib passes.
        const_cast<httplib::Request&>(request).headers.erase("Content-Encoding");
        std::string compressed;
        // Deflate can't grow a body by more than a little; anything larger can't be within the limit.
        body.outcome = read_raw(reader, limit + limit / 64 + 1024, compressed);
        if (body.outcome == ReadBody::Outcome::Read) body.outcome = gunzip(compressed, limit, body.bytes);
    } else {
        body.outcome = read_raw(reader, limit, body.bytes);
    }
    if (body.outcome != ReadBody::Outcome::Read) response.set_header("Connection", "close");
    return body;
}

}  // namespace corvane::devserver
