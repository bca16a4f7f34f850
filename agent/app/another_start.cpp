/*
 * Maps the running instance's answer to and from its one-word form, and picks what the new start
 * shows from that answer.
 */
#include "agent/app/another_start.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "platform/web_view.h"

namespace corvane {

namespace {

// One table serves both directions, so a word listed here is both sent and understood.
constexpr std::array<std::pair<AnotherStart, std::string_view>, 3> words{{
    {AnotherStart::IconShown, "icon"},
    {AnotherStart::SettingsOpened, "settings"},
    {AnotherStart::NothingToOpen, "nothing"},
}};

}  // namespace

std::string_view another_start_word(AnotherStart answer) {
    for (const auto& [value, word] : words) {
        if (value == answer) return word;
    }
    // An answer missing from the table gives an empty word, which another_start_from_word turns
    // back into none.
    return {};
}

std::optional<AnotherStart> another_start_from_word(std::string_view word) {
    for (const auto& [value, known] : words) {
        if (known == word) return value;
    }
    return std::nullopt;
}

std::optional<BoxText> another_start_box(const std::optional<AnotherStart>& answer) {
    // No answer is treated like a shown icon: the new start shows the usual already-running box.
    if (!answer || *answer == AnotherStart::IconShown) return already_running_box();
    if (*answer == AnotherStart::SettingsOpened) return std::nullopt;
    return BoxText{BoxText::Level::Warning,
                   fmt::format("Corvane is already running, but this desktop shows no tray icon for it, and its "
                               "settings window needs {}, which isn't here. Install {} and start Corvane again to "
                               "open its settings; logging out ends it.",
                               platform::web_view_words().short_name, platform::web_view_words().name)};
}

}  // namespace corvane
