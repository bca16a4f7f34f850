// A menu entry's text as the toolkit must be given it to show it as
// written. Menus read one character as a mnemonic marker (GTK and dbusmenu
// "_", Windows "&"), so a file name such as WoWCombatLog-121426_190546.txt
// would lose it, and the letter after it would turn into a shortcut; each
// marker is doubled, which every toolkit shows as the character itself.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

inline constexpr char gtk_mnemonic = '_';

std::string label_as_written(std::string_view text, char mnemonic);

}  // namespace corvane
