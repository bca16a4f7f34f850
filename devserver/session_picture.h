// The session page's picture of one combat log: an SVG drawn on the server
// from what the processor holds, read through a LogSummary. Along one time
// axis over the whole log (the player's clock on its labels): each key as a
// band with its dungeon, level, result and time against the timer; each boss
// pull as a bar, killed or wiped, with its length; the players' deaths as
// marks; and the bytes held as they grew over the log's time. Every text is
// escaped, and each shape carries its words in a <title> for the pointer.
// A plain function of the summary; it never fails, and a log with no line
// whose stamp reads yet has no picture (empty text).
#pragma once

#include <string>

#include "devserver/log_summary.h"

namespace corvane::devserver {

std::string session_picture_svg(const LogSummary& summary);

}  // namespace corvane::devserver
