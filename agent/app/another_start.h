// Corvane started again while it runs on the same settings. The running one
// is asked first: where its icon shows, the new start says so in the
// already-running box; where no panel or tray shows it (a desktop without a
// notification area), the running one opens its settings window instead, the
// only way in there. The answer travels as one word between the two
// programs; each face carries it its own way (tray/glib/another_start_door.h
// on Linux). Pure values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agent/app/dialog_texts.h"

namespace corvane {

enum class AnotherStart {
    IconShown,       // its icon is on screen: the new start shows the box
    SettingsOpened,  // no icon: its settings window opened (or came forward)
    NothingToOpen,   // no icon and no settings window on this system
};

std::string_view another_start_word(AnotherStart answer);
// None for anything but the three words.
std::optional<AnotherStart> another_start_from_word(std::string_view word);

// What the new start shows, from the running one's answer (none: it didn't
// answer); none when the running one has shown its settings.
std::optional<BoxText> another_start_box(const std::optional<AnotherStart>& answer);

// Said in the log when no panel or tray shows the icon.
inline constexpr const char* no_icon_line =
    "no panel or tray on this desktop shows Corvane's icon: starting Corvane again opens its settings";

}  // namespace corvane
