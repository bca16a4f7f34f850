/*
 * Reads log bytes either straight from the file at a tracked offset or through a zlib inflater fed
 * in 256 KiB chunks of compressed input; position_ always counts the log's own decoded bytes. The
 * Inflater holds the zlib state, the compressed buffer and how far into the file it has read, and
 * once marked broken it fails every later read. Seeking a plain log just sets the offset, clamped
 * to the file's size; seeking a gzip log starts a fresh decoder when going back and decodes
 * forward in 64 KiB pieces.
 */
#include "agent/logs/log_reader.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane {

namespace {
constexpr std::size_t compressed_chunk = 256 * 1024;
constexpr std::size_t skip_chunk = 64 * 1024;
}  // namespace

struct LogReader::Inflater {
    z_stream stream{};
    // next_in points into this buffer across calls, so input left unconsumed by one read is used
    // by the next.
    std::vector<unsigned char> input = std::vector<unsigned char>(compressed_chunk);
    std::uint64_t file_offset = 0;  // of the compressed bytes read so far
    bool input_ended = false;
    bool member_ended = false;  // between members: the end of the file here is a proper end
    bool broken = false;

    Inflater() {
        // 16 + MAX_WBITS: a gzip header and trailer, checked.
        if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) broken = true;
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

LogReader::LogReader(std::filesystem::path path, platform::ReadFile file, bool gzip)
    : path_(std::move(path)), file_(std::move(file)), gzip_(gzip) {
    if (gzip_) inflater_ = std::make_unique<Inflater>();
}

LogReader::LogReader(LogReader&&) noexcept = default;
LogReader& LogReader::operator=(LogReader&&) noexcept = default;
LogReader::~LogReader() = default;

Result<LogReader, platform::FileError> LogReader::open(const std::filesystem::path& path, bool gzip) {
    auto file = platform::ReadFile::open(path);
    if (!file) return fail(file.error());
    return LogReader(path, std::move(file.value()), gzip);
}

Result<std::size_t> LogReader::read(char* into, std::size_t count) {
    if (gzip_) return read_gzip(into, count);
    const auto read = file_.read_at(position_, into, count);
    // Only an error with nothing read fails; bytes read before an error are returned as a success.
    if (read.error && read.count == 0) return fail_text(read.error->text);
    position_ += read.count;
    return read.count;
}

Result<std::size_t> LogReader::read_gzip(char* into, std::size_t count) {
    Inflater& z = *inflater_;
    if (z.broken) return fail_text("the gzip decoder couldn't start");
    z.stream.next_out = reinterpret_cast<unsigned char*>(into);
    // avail_out is a 32-bit uInt, so one call yields at most 1 GiB and a caller asking for more
    // gets a short count.
    z.stream.avail_out = static_cast<uInt>(std::min<std::size_t>(count, 1U << 30));
    const uInt wanted = z.stream.avail_out;
    while (z.stream.avail_out > 0) {
        // Refill only once zlib has consumed all input; a read of zero bytes marks the end of the
        // compressed file.
        if (z.stream.avail_in == 0 && !z.input_ended) {
            const auto read = file_.read_at(z.file_offset, reinterpret_cast<char*>(z.input.data()), z.input.size());
            if (read.error && read.count == 0) return fail_text(read.error->text);
            z.file_offset += read.count;
            z.stream.next_in = z.input.data();
            z.stream.avail_in = static_cast<uInt>(read.count);
            z.input_ended = read.count == 0;
        }
        if (z.stream.avail_in == 0 && z.input_ended) {
            // The file ending right after a member's trailer is a clean end: the loop stops,
            // returning whatever was decoded, possibly 0.
            if (z.member_ended) break;
            z.broken = true;
            return fail_text("the gzip data ends early: the file is cut off");
        }
        if (z.member_ended) {
            // Another member follows: gzip files may be several joined together.
            inflateReset(&z.stream);
            z.member_ended = false;
        }
        const int result = inflate(&z.stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            z.member_ended = true;
        } else if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
            z.broken = true;
            return fail_text("the gzip data is damaged");
        } else if (result == Z_MEM_ERROR) {
            z.broken = true;
            return fail_text("out of memory decoding the gzip data");
        } else if (result == Z_BUF_ERROR && z.stream.avail_in > 0) {
            z.broken = true;
            return fail_text("the gzip data is damaged");
        }
    }
    const std::size_t made = wanted - z.stream.avail_out;
    position_ += made;
    return made;
}

Result<std::uint64_t> LogReader::seek(std::uint64_t offset) {
    if (!gzip_) {
        const auto facts = file_.facts();
        if (!facts) return fail_text(facts.error().text);
        // Example: seek(500) on a 300-byte log stands at 300.
        position_ = std::min(offset, facts->size);
        return position_;
    }
    // zlib can't decode backwards, so a fresh Inflater starts again from the file's first byte.
    if (offset < position_) {
        inflater_ = std::make_unique<Inflater>();
        position_ = 0;
    }
    std::vector<char> skipped(skip_chunk);
    while (position_ < offset) {
        auto read = read_gzip(skipped.data(), std::min<std::uint64_t>(skip_chunk, offset - position_));
        if (!read) return fail(read.error());
        // Zero means the log ended before offset; the position returned is then its decoded
        // length.
        if (*read == 0) break;
    }
    return position_;
}

}  // namespace corvane
