// The four tray pictures as icons the notification area takes, made from the
// same decoded pixels as every other face's. Owns the HICONs; made once on
// the UI thread before the icon is shown. The error is the system's words
// for a picture it refused.
#pragma once

#include <windows.h>

#include <array>
#include <utility>
#include <vector>

#include "agent/app/tray_pictures.h"
#include "agent/base/result.h"

namespace corvane {

class TrayIcons {
public:
    static Result<TrayIcons> make(const std::vector<TrayPicture>& pictures);
    TrayIcons(TrayIcons&& other) noexcept : icons_(std::exchange(other.icons_, {})) {}
    TrayIcons& operator=(TrayIcons&&) = delete;
    TrayIcons(const TrayIcons&) = delete;
    ~TrayIcons();

    HICON icon(TrayIconKind kind) const { return icons_[static_cast<std::size_t>(kind)]; }

private:
    TrayIcons() = default;
    std::array<HICON, tray_icon_kind_count> icons_{};
};

}  // namespace corvane
