/*
 * Filters command output line by line. With no put area set, each character comes through overflow
 * and each chunk through xsputn, and both gather text in pending_. A line end or a sync sends
 * everything gathered through shown_text to the target buffer.
 */
#include "cli/shown_text_buffer.h"

#include "agent/base/text.h"

namespace corvane::cli {

ShownTextBuffer::int_type ShownTextBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    const char character = traits_type::to_char_type(c);
    pending_ += character;
    if (character == '\n' && !pass_on()) return traits_type::eof();
    return c;
}

std::streamsize ShownTextBuffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    // Any line end in the chunk sends all of pending_, including text after the last line end.
    if (pending_.find('\n') != std::string::npos && !pass_on()) return 0;
    return count;
}

int ShownTextBuffer::sync() { return pass_on() && target_->pubsync() == 0 ? 0 : -1; }

bool ShownTextBuffer::pass_on() {
    if (pending_.empty()) return true;
    const std::string shown = shown_text(pending_);
    // Cleared before writing, so text whose write fails is not sent again.
    pending_.clear();
    return target_->sputn(shown.data(), static_cast<std::streamsize>(shown.size())) ==
           static_cast<std::streamsize>(shown.size());
}

}  // namespace corvane::cli
