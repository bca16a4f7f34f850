// The upload state of the log the live upload is working on. The processor
// sees one file per name: first `prefix` bytes of `first_line`, then the log
// from byte `from` on, so log byte b sits at upload offset
// prefix + (b - from). A whole log has from = prefix = 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

struct LogUpload {
    std::uint64_t number = 0;  // which log of this run (NewLog events counted from 1)
    std::optional<std::uint64_t> key;
    std::filesystem::path path;
    std::string name;                       // its name in the session
    std::optional<std::string> first_line;  // sent ahead of a log followed from the middle
    std::uint64_t from = 0;
    std::uint64_t prefix = 0;
    std::uint64_t sent_to = 0;       // the next log byte to send
    std::uint64_t given_to = 0;      // the end of the log's bytes the follower has given
    std::uint64_t acknowledged = 0;  // upload bytes the processor said it holds
    // The most upload bytes the processor can hold under this name: what its
    // listing said when the upload began, or the end of the furthest piece
    // sent since. An answer beyond it is the processor's fault, never a
    // reason to count bytes as sent.
    std::uint64_t sent_high = 0;
    bool distrusted = false;  // its last answer under this name was beyond that
    bool skip = false;        // nothing more of this log is sent
    bool gone = false;        // it vanished while the upload was behind it
    bool reading_back = false;  // the follower has left it, and the rest is read again from the file
    // The processor's copy, which this upload adds to, isn't known yet to
    // begin as the log does: it may be another log's under the same name.
    bool check_start = false;

    bool whole() const { return from == 0 && prefix == 0; }
    std::uint64_t upload_offset(std::uint64_t log_byte) const { return prefix + (log_byte - from); }
    // The log byte that follows what the processor holds, had it `held` upload bytes.
    std::uint64_t log_byte_at(std::uint64_t held) const { return held < prefix ? from : from + (held - prefix); }
    std::uint64_t processor_stands() const { return log_byte_at(acknowledged); }
};

}  // namespace corvane
