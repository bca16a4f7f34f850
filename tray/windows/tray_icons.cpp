/*
 * Converts each decoded RGBA picture into an HICON through a top-down 32-bit DIB section and a
 * monochrome mask, storing the icons by their kind. make checks each picture's size before
 * converting and stops at the first failure; the partly built TrayIcons then destroys the icons
 * already made.
 */
#include "tray/windows/tray_icons.h"

#include <fmt/format.h>

#include "platform/windows/wide_text.h"

namespace corvane {

namespace {

// A 32-bit colour bitmap carries the alpha the icon is drawn with (straight,
// not premultiplied); the mask is then only a formality, all zeros.
Result<HICON> icon_from_rgba(const std::vector<std::uint8_t>& rgba) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = tray_picture_size;
    // A negative height makes the first row of bytes the top row, so the decoded pixels need no
    // flipping.
    header.bV5Height = -tray_picture_size;  // rows from the top, as decoded
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour) return fail_text(fmt::format("the icon's bitmap: {}", platform::system_error_text(GetLastError())));
    auto* out = static_cast<std::uint8_t*>(bits);
    // The RGBA bytes are written as BGRA: red 0x11, green 0x22, blue 0x33, alpha 0xFF land as 33
    // 22 11 FF, the little-endian 0xFF112233 that the masks above read back as the same colour.
    for (std::size_t pixel = 0; pixel + 3 < rgba.size(); pixel += 4) {
        out[pixel] = rgba[pixel + 2];
        out[pixel + 1] = rgba[pixel + 1];
        out[pixel + 2] = rgba[pixel];
        out[pixel + 3] = rgba[pixel + 3];
    }
    HBITMAP mask = CreateBitmap(tray_picture_size, tray_picture_size, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    // The error is read before DeleteObject, which can change the last error.
    const DWORD error = GetLastError();
    // CreateIconIndirect copies the bitmaps, so both are deleted whether or not the icon was made.
    DeleteObject(colour);
    if (mask) DeleteObject(mask);
    if (!icon) return fail_text(fmt::format("the icon: {}", platform::system_error_text(error)));
    return icon;
}

}  // namespace

Result<TrayIcons> TrayIcons::make(const std::vector<TrayPicture>& pictures) {
    TrayIcons icons;
    for (const auto& picture : pictures) {
        // tray_picture_size squared pixels of four bytes each: for a size of 16 that is 1024
        // bytes; any other length fails before any bitmap is made.
        if (picture.rgba.size() != static_cast<std::size_t>(tray_picture_size * tray_picture_size * 4)) {
            return fail_text(fmt::format("the {} picture isn't {} pixels square", tray_picture_name(picture.kind),
                                         tray_picture_size));
        }
        auto icon = icon_from_rgba(picture.rgba);
        if (!icon) return fail(icon.error());
        // A kind that no picture carries keeps a null handle, which icon() then returns.
        icons.icons_[static_cast<std::size_t>(picture.kind)] = *icon;
    }
    return icons;
}

TrayIcons::~TrayIcons() {
    for (HICON icon : icons_) {
        if (icon) DestroyIcon(icon);
    }
}

}  // namespace corvane
