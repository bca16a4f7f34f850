#include "agent/login/approval_page.h"

#include "agent/base/text.h"

namespace corvane {

bool is_web_address(std::string_view text) {
    const std::string_view trimmed = trim(text);
    return starts_with_ignoring_case(trimmed, "http://") || starts_with_ignoring_case(trimmed, "https://");
}

Status open_approval_page(const OpenAddress& open, const std::string& address) {
    if (!is_web_address(address)) return fail_text("not an http(s) address, so not opened");
    // An empty OpenAddress means the front end supplied no way to open addresses.
    if (!open) return fail_text("this front end can't open addresses");
    return open(address);
}

}  // namespace corvane
