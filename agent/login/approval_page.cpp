#include "agent/login/approval_page.h"

#include "agent/base/text.h"

namespace corvane {

Status open_approval_page(const OpenAddress& open, const std::string& address) {
    const std::string_view trimmed = trim(address);
    if (!starts_with_ignoring_case(trimmed, "http://") && !starts_with_ignoring_case(trimmed, "https://")) {
        return fail_text("not an http(s) address, so not opened");
    }
    if (!open) return fail_text("this front end can't open addresses");
    return open(address);
}

}  // namespace corvane
