// The four tray pictures, built into the program as PNG files and decoded
// at start: a picture that doesn't decode is a fatal start error, found
// before anything is on screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agent/app/menu_model.h"
#include "agent/base/result.h"

namespace corvane {

inline constexpr int tray_picture_size = 32;

struct TrayPicture {
    TrayIconKind kind;
    std::string_view png;         // the file as built in
    std::vector<std::uint8_t> rgba;  // 32 x 32 pixels, 8 bits each of R, G, B, A
};

// The picture's icon name ("corvane-normal" and so on): the faces hand it to
// the desktop, which loads {name}.png from the folder the pictures are put in.
const char* tray_picture_name(TrayIconKind kind);

// The PNG files as built in, in the order Normal, Active, Paused, Attention.
const std::array<std::string_view, tray_icon_kind_count>& built_in_tray_pngs();

// One PNG file to 32 x 32 RGBA pixels. Errors: "the tray's icon doesn't
// decode: {}" and "the tray's icon isn't RGBA ({})".
Result<std::vector<std::uint8_t>> decode_tray_png(std::string_view png);

// All four, in order.
Result<std::vector<TrayPicture>> decode_tray_pictures();

}  // namespace corvane
