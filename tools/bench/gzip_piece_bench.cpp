// Compressing one upload piece (1 MiB of combat log) as a gzip member at the
// fastest level: zlib's deflate beside libdeflate, which the uploads use.
// Bytes per second and the compressed size are printed for each.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

#include "agent/base/gzip.h"

namespace corvane {
namespace {

// Both benchmarks compress exactly this many bytes, since the generated text is cut to this length
// below.
constexpr std::size_t piece_size = 1048576;

// Advanced-logging damage and heal lines with the numbers that vary in a real log.
const std::string& log_piece() {
    // Built once, on the first call, and shared by both benchmarks; the fixed seed 7 gives the
    // same text on every run, so their compressed sizes can be compared.
    static const std::string piece = [] {
        std::mt19937 random(7);
        std::string text;
        char line[600];
        while (text.size() < piece_size) {
            // r(n) is a value from 0 to n - 1; for example r(3) ? "DAMAGE" : "HEAL" picks DAMAGE
            // two times in three.
            const auto r = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
            const int n = std::snprintf(
                line, sizeof line,
                "12/14/2026 20:16:%02u.%03u-5  SPELL_%s,Player-1305-0A1B%04X,\"Tankname-Realm-EU\",0x511,0x0,"
                "Creature-0-4218-2661-9671-210269-0000CDF1A1,\"Hired Muscle\",0x10a48,0x0,%u,\"Volatile Keg\",0x4,"
                "Creature-0-4218-2661-9671-210269-0000CDF1A1,0000000000000000,%u,10559560,0,0,42857,0,0,0,1,0,0,0,"
                "%u.%02u,-4892.46,2335,4.9466,80,%u,97211,-1,4,0,0,0,nil,nil,nil,%s\n",
                r(60), r(1000), r(3) ? "DAMAGE" : "HEAL", r(65536), 400000 + r(90000), r(9000000), 2000 + r(900),
                r(100), r(300000), r(2) ? "AOE" : "ST");
            text.append(line, static_cast<std::size_t>(n));
        }
        // The last line usually runs past 1 MiB, so the text is cut back to exactly piece_size,
        // possibly mid-line.
        text.resize(piece_size);
        return text;
    }();
    return piece;
}

void zlib_level_1(benchmark::State& state) {
    const std::string& piece = log_piece();
    // compressBound covers deflate's worst case; the extra 32 bytes leave room for the gzip header
    // and trailer, so the single Z_FINISH call can finish the member.
    std::string out(compressBound(piece_size) + 32, '\0');
    std::size_t compressed = 0;
    for (auto _ : state) {
        z_stream stream{};
        // Window bits of 16 + MAX_WBITS make deflate write a gzip wrapper rather than a zlib one.
        // The stream is set up anew each iteration, so its setup cost is timed as part of each
        // piece.
        deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream.avail_in = static_cast<uInt>(piece.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        // The input never changes, so the last iteration's size stands for every iteration.
        compressed = stream.total_out;
        deflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    // Counted in input bytes, so the reported rate is of uncompressed log.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * piece_size));
    state.counters["compressed"] = static_cast<double>(compressed);
}
BENCHMARK(zlib_level_1);

void libdeflate_level_1(benchmark::State& state) {
    const std::string& piece = log_piece();
    // One compressor is reused for every piece, as in the uploads.
    GzipCompressor gzip;
    std::size_t compressed = 0;
    for (auto _ : state) {
        auto out = gzip.compress(piece);
        compressed = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * piece_size));
    state.counters["compressed"] = static_cast<double>(compressed);
}
BENCHMARK(libdeflate_level_1);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
