/*
 * Encodes text as a QR symbol with libqrencode and draws it as a square picture. Encode checks its
 * inputs, runs the library and copies the result into one flag per module, row by row, so the
 * library's symbol can be freed on return. Render takes the side from SheetPixels and asks Dark
 * about the module under each pixel. A failed Encode leaves its reason in `error`.
 */
#include "engine/xr/PrintedCode.h"

#include <qrencode.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace eng {

std::optional<PrintedCode> PrintedCode::Encode(const std::string& text, char level, int version, std::string& error) {
    if (text.empty() || text.size() > kMaxTextBytes) {
        error = fmt::format("must be 1 to {} bytes (it is {})", kMaxTextBytes, text.size());
        return std::nullopt;
    }
    QRecLevel ec = QR_ECLEVEL_M;
    switch (level) {
        case 'L': ec = QR_ECLEVEL_L; break;
        case 'M': ec = QR_ECLEVEL_M; break;
        case 'Q': ec = QR_ECLEVEL_Q; break;
        case 'H': ec = QR_ECLEVEL_H; break;
        default: error = "the level must be L, M, Q or H"; return std::nullopt;
    }
    if (version < 0 || version > 40) {
        error = "the version must be 0 (the smallest that fits) or 1..40";
        return std::nullopt;
    }
    // Texts without NUL bytes get the encoder's mixed modes (digits and capitals pack tighter);
    // others go as plain bytes, all of them.
    errno = 0;
    // QRcode_encodeString reads a C string and would stop at the first NUL. With errno cleared
    // beforehand, a value read after a failure comes from this call.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        text.find('\0') == std::string::npos
            ? QRcode_encodeString(text.c_str(), version, ec, QR_MODE_8, 1)
            : QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                version, ec),
        QRcode_free);
    if (!code) {
        error = errno == ERANGE ? fmt::format("{} bytes do not fit a QR code at level {}", text.size(), level)
                                : fmt::format("libqrencode cannot encode it ({})",
                                              errno != 0 ? std::strerror(errno) : "no reason given");
        return std::nullopt;
    }
    // The library may pick a larger version than the one asked for when the text needs it, so a
    // fixed version has to be compared afterwards.
    if (version != 0 && code->version != version) {
        error = fmt::format("does not fit version {} at level {} (it needs version {})", version, level,
                            code->version);
        return std::nullopt;
    }
    PrintedCode out;
    out.text = text;
    out.level = level;
    out.version = code->version;
    out.dimension = code->width;
    out.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    // Only the lowest bit of the library's byte says dark; the others describe the module's role.
    for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) != 0;
    return out;
}

bool PrintedCode::Dark(int col, int row) const {
    // Everything outside the symbol counts as light, so Render needs no separate case for the
    // border.
    if (col < 0 || row < 0 || col >= dimension || row >= dimension) return false;
    return dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(dimension) + static_cast<std::size_t>(col)];
}

int PrintedCode::SheetPixels(const PrintedSheet& sheet) const {
    // With 21 modules, a quiet zone of 4, a margin of 1.5 and 10 pixels per module, the border is
    // 40 + 15 = 55 and the side 210 + 110 = 320.
    const int border = sheet.quietZone * sheet.pixelsPerModule +
                       static_cast<int>(std::lround(sheet.marginModules * sheet.pixelsPerModule));
    return dimension * sheet.pixelsPerModule + 2 * border;
}

Image PrintedCode::Render(const PrintedSheet& sheet) const {
    const int side = SheetPixels(sheet);
    const int p = sheet.pixelsPerModule;
    const int origin = (side - dimension * p) / 2;
    Image image(side, side, PixelFormat::Rgb24);
    for (int y = 0; y < side; ++y) {
        uint8_t* row = image.Row(y);
        // Integer division rounds toward zero, so with origin 55, y = 50 would give -5 / 10 = 0
        // and smear the first module into the border; -1 keeps it paper.
        const int r = y - origin < 0 ? -1 : (y - origin) / p;
        for (int x = 0; x < side; ++x) {
            const int c = x - origin < 0 ? -1 : (x - origin) / p;
            const Color32 colour = Dark(c, r) ? sheet.ink : sheet.paper;
            row[3 * x] = colour.r;
            row[3 * x + 1] = colour.g;
            row[3 * x + 2] = colour.b;
        }
    }
    return image;
}

}  // namespace eng
