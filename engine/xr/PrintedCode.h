#pragma once
// A QR code as a poster prints it: its modules, made with libqrencode from a text at an
// error-correction level (and, if asked, at least a given version), and the picture of the printed
// sheet: the module grid in ink, the quiet zone and a paper margin around it.
//
//     std::string error;
//     auto code = eng::PrintedCode::Encode("https://museum.example/qr/A12", 'M', 0, error);
//     eng::Image sheet = code->Render({.ink = {20, 20, 20, 255}, .pixelsPerModule = 8});
//
// Columns run right and rows down the printed code; (0, 0) is the top-left module.

#include <optional>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Color32.h"

namespace eng {

struct PrintedSheet {
    Color32 ink{20, 20, 20, 255};
    Color32 paper{245, 245, 240, 255};
    int quietZone = 4;        // light modules around the grid
    double marginModules = 0; // more paper beyond the quiet zone, in modules
    int pixelsPerModule = 8;
};

class PrintedCode {
public:
    static constexpr std::size_t kMaxTextBytes = 1024;

    // Any bytes, 1..kMaxTextBytes of them; level 'L', 'M', 'Q' or 'H'; version 0 for the smallest
    // that holds the text, else 1..40 (the text must fit it). Nothing with `error` saying why.
    static std::optional<PrintedCode> Encode(const std::string& text, char level, int version, std::string& error);

    const std::string& Text() const { return text; }
    char Level() const { return level; }
    int Version() const { return version; }
    int Dimension() const { return dimension; }
    // Outside the grid is light.
    bool Dark(int col, int row) const;

    // The sheet's side in pixels: the grid, the quiet zone and the margin on both sides.
    int SheetPixels(const PrintedSheet& sheet) const;
    // The sheet, Rgb24, square, the grid in its centre spanning Dimension() * pixelsPerModule
    // pixels.
    Image Render(const PrintedSheet& sheet) const;

private:
    std::string text;
    char level = 'M';
    int version = 0;
    int dimension = 0;
    std::vector<bool> dark;
};

}  // namespace eng
