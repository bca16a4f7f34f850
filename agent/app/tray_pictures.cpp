/*
 * Decodes the built-in tray PNGs with libpng's simplified API into 32 x 32 buffers of 8-bit RGBA
 * pixels, and maps each icon kind to its icon name. decode_tray_png rejects any file that isn't
 * 8-bit RGBA or isn't 32 x 32. On every failure path it frees the png_image before returning the
 * error. decode_tray_pictures decodes the kinds in enum order and stops at the first failure.
 */
#include "agent/app/tray_pictures.h"

#include <fmt/format.h>
#include <png.h>

namespace corvane {

namespace {

// The palette flag is tested first, so a palette image whose format also carries colour flags is
// still named "a palette" in the error.
const char* colour_type_name(png_uint_32 format) {
    if (format & PNG_FORMAT_FLAG_COLORMAP) return "a palette";
    if (!(format & PNG_FORMAT_FLAG_COLOR)) return format & PNG_FORMAT_FLAG_ALPHA ? "grey with alpha" : "grey";
    return format & PNG_FORMAT_FLAG_ALPHA ? "RGBA" : "RGB";
}

}  // namespace

const char* tray_picture_name(TrayIconKind kind) {
    switch (kind) {
        case TrayIconKind::Normal: return "corvane-normal";
        case TrayIconKind::Active: return "corvane-active";
        case TrayIconKind::Paused: return "corvane-paused";
        case TrayIconKind::Attention: return "corvane-attention";
    }
    // Reached only for a value outside the four enumerators, which falls back to the normal
    // picture's name.
    return "corvane-normal";
}

Result<std::vector<std::uint8_t>> decode_tray_png(std::string_view png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        std::string text = image.message;
        png_image_free(&image);
        return fail_text(fmt::format("the tray's icon doesn't decode: {}", text));
    }
    // Accepted only when COLOR and ALPHA are both set, COLORMAP is clear and LINEAR is clear. For
    // example, an RGB file without alpha fails here with "(RGB)".
    if ((image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_COLORMAP)) !=
            (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA) ||
        image.format & PNG_FORMAT_FLAG_LINEAR) {
        const char* type = colour_type_name(image.format);
        png_image_free(&image);
        return fail_text(fmt::format("the tray's icon isn't RGBA ({})", type));
    }
    // A wrong size reuses the "doesn't decode" wording, with both sizes in the text.
    if (image.width != tray_picture_size || image.height != tray_picture_size) {
        const auto width = image.width;
        const auto height = image.height;
        png_image_free(&image);
        return fail_text(fmt::format("the tray's icon doesn't decode: it is {} x {} pixels, not {} x {}", width, height,
                                     tray_picture_size, tray_picture_size));
    }
    // Asks for 8-bit RGBA output, so PNG_IMAGE_SIZE gives 32 * 32 * 4 = 4096 bytes; a stride of 0
    // packs the rows.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::string text = image.message;
        png_image_free(&image);
        return fail_text(fmt::format("the tray's icon doesn't decode: {}", text));
    }
    return pixels;
}

Result<std::vector<TrayPicture>> decode_tray_pictures() {
    std::vector<TrayPicture> pictures;
    // The index doubles as the TrayIconKind, relying on the built-in order Normal, Active, Paused,
    // Attention.
    for (std::size_t i = 0; i < tray_icon_kind_count; ++i) {
        auto pixels = decode_tray_png(built_in_tray_pngs()[i]);
        if (!pixels) return fail(pixels.error());
        pictures.push_back({static_cast<TrayIconKind>(i), built_in_tray_pngs()[i], std::move(*pixels)});
    }
    return pictures;
}

}  // namespace corvane
