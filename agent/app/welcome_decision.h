// Whether the first run opens the welcome: decided once at start from the
// settings, the kept sign-in, whether a logs folder is known and whether the
// settings window can open at all. Pure but for what the caller's
// operations do.
#pragma once

#include <functional>
#include <string>

#include "agent/base/result.h"
#include "agent/config/settings.h"

namespace corvane {

enum class WelcomeDecision { OpenWelcome, MarkWelcomed, Nothing };

// signed_in and logs_folder_known are asked only when the answer depends on
// them (finding the game folder takes a search).
WelcomeDecision decide_welcome(const Result<Settings, SettingsError>& settings, const std::function<bool()>& signed_in,
                               const std::function<bool()>& logs_folder_known, bool window_can_open,
                               const std::function<void(const std::string&)>& log);

}  // namespace corvane
