#include "platform/web_view.h"

namespace corvane::platform {

// 2.40 is the first WebKitGTK with evaluate_javascript and script message
// handlers registered per script world, which the window's program uses.
const WebViewWords& web_view_words() {
    static const WebViewWords words{"WebKitGTK", "WebKitGTK 4.1", "https://webkitgtk.org/", "2.40"};
    return words;
}

}  // namespace corvane::platform
