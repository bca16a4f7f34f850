// The start-up check of the web view the settings window needs: from the
// installed version the platform found (platform/web_view.h), none, or why
// it couldn't tell, whether the window can open, and the line for the log.
// Pure.
#pragma once

#include <optional>
#include <string>

#include "agent/base/result.h"
#include "platform/web_view.h"

namespace corvane {

struct WebViewCheck {
    bool found = false;
    std::string log_line;
    std::string why;  // when not found: why not ("2.38.1 is older than 2.40")
    bool operator==(const WebViewCheck&) const = default;
};

// version: the version text ("2.50.6"), none (no web view installed), or why
// none could be told.
WebViewCheck check_web_view(const Result<std::optional<std::string>>& version, const platform::WebViewWords& words);

}  // namespace corvane
