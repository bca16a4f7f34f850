#include "platform/web_view.h"

namespace corvane::platform {

const WebViewWords& web_view_words() {
    static const WebViewWords words{"WebView2", "Microsoft Edge WebView2",
                                    "https://developer.microsoft.com/microsoft-edge/webview2/", ""};
    return words;
}

}  // namespace corvane::platform
