// The stream buffer every command writes through, in front of the terminal's:
// it holds each line until it ends (or the stream is flushed) and passes it on
// as shown_text, so that no control character from outside (a display name
// from the server, a value from a damaged file) reaches the terminal.
// One per stream; used by whichever thread holds the stream.
#pragma once

#include <streambuf>
#include <string>

namespace corvane::cli {

class ShownTextBuffer final : public std::streambuf {
public:
    explicit ShownTextBuffer(std::streambuf* target) : target_(target) {}
    ~ShownTextBuffer() override { sync(); }
    ShownTextBuffer(const ShownTextBuffer&) = delete;
    ShownTextBuffer& operator=(const ShownTextBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool pass_on();

    std::streambuf* target_;
    std::string pending_;
};

}  // namespace corvane::cli
