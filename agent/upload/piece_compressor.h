// Compresses upload pieces, and the next piece ahead of time: while the
// request for one piece waits on the network and the processor, the piece
// after it is compressed on a thread of the compressor's own, so that
// catching up a backlog costs about the time of compressing it rather than
// compressing and sending one after the other.
//
// A piece compressed ahead is used only for exactly the same bytes; anything
// else (an answer that moved the upload elsewhere, a rewind, a new log) is
// compressed on the caller's thread and the guess is dropped. When the
// system refuses the thread, every piece is compressed on the caller's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "agent/base/gzip.h"
#include "agent/base/result.h"

namespace corvane {

class PieceCompressor {
public:
    PieceCompressor();
    ~PieceCompressor();
    PieceCompressor(const PieceCompressor &) = delete;
    PieceCompressor &operator=(const PieceCompressor &) = delete;

    // Starts compressing a copy of bytes in the background, in place of any
    // piece started before.
    void start_ahead(std::string_view bytes);
    // A gzip member holding bytes: the one started ahead when these are the
    // bytes started last (waiting for it when it isn't done yet), otherwise
    // one compressed here.
    Result<std::string> compress(std::string_view bytes);

private:
    void run();

    GzipCompressor here_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string ahead_;                        // the bytes started last
    std::uint64_t started_ = 0;                // how many pieces were started ahead
    std::uint64_t taken_ = 0;                  // the last one the thread took up
    bool waiting_ = false;                     // the last one started is still to be used
    std::optional<Result<std::string>> made_;  // the last one's gzip member, once made
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace corvane
