// The one script of the devserver's pages, served at live_script_path to
// the pages that follow what the server holds (answer_page with a refresh):
// every few seconds it fetches the page again in the background and puts the
// new contents of its <main> in place of the old, so the session picture
// follows the log while the reader keeps their scroll position. It never
// navigates; a failed fetch waits for the next turn.
#pragma once

#include <string_view>

namespace corvane::devserver {

std::string_view live_script();

}  // namespace corvane::devserver
