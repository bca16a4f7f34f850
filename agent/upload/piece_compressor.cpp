/*
 * Runs one background thread that compresses the bytes given to start_ahead while the caller sends
 * the previous piece, and compress takes that result only for identical bytes. started_ and taken_
 * count starts so the thread sees a new one. made_ holds only the latest start's result, and all
 * shared fields are under mutex_.
 */
#include "agent/upload/piece_compressor.h"

#include "platform/named_thread.h"

namespace corvane {

PieceCompressor::PieceCompressor() {
    // Without its thread the compressor still works: every piece is compressed on the caller's.
    if (auto started = platform::start_named_thread("corvane-gzip", [this] { run(); })) thread_ = std::move(*started);
}

PieceCompressor::~PieceCompressor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PieceCompressor::start_ahead(std::string_view bytes) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        ahead_.assign(bytes);
        // Raising started_ past taken_ is what wakes the thread in run.
        ++started_;
        waiting_ = true;
        // Dropping made_ keeps an older piece's result from answering for these bytes.
        made_.reset();
    }
    changed_.notify_all();
}

Result<std::string> PieceCompressor::compress(std::string_view bytes) {
    {
        std::unique_lock lock(mutex_);
        if (waiting_ && ahead_ == bytes) {
            // The thread sets made_ only while started_ is unchanged, and this caller holds the
            // newest start.
            changed_.wait(lock, [&] { return made_.has_value(); });
            Result<std::string> made = std::move(*made_);
            made_.reset();
            waiting_ = false;
            return made;
        }
    }
    return here_.compress(bytes);
}

void PieceCompressor::run() {
    GzipCompressor gzip;
    std::string piece;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || taken_ != started_; });
        if (stopping_) return;
        const std::uint64_t number = started_;
        taken_ = number;
        // A copy taken under the lock lets start_ahead replace ahead_ while this piece compresses
        // unlocked.
        piece = ahead_;
        lock.unlock();
        Result<std::string> made = gzip.compress(piece);
        lock.lock();
        // A piece started meanwhile replaces this one.
        if (started_ == number) {
            made_ = std::move(made);
            changed_.notify_all();
        }
    }
}

}  // namespace corvane
