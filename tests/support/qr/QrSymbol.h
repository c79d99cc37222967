#pragma once
// A QR code's modules at a chosen version and error-correction level (the visit world's
// eng::PrintedCode, made with libqrencode), for rendering test frames. Columns run right and rows down the printed code; (0, 0) is the top-left
// module.

#include <string>
#include <vector>

namespace test {

class QrSymbol {
public:
    // version 0 picks the smallest that fits; level 'L', 'M', 'Q' or 'H'. Throws std::runtime_error
    // when the text does not fit the version.
    static QrSymbol Encode(const std::string& text, int version = 0, char level = 'M');

    const std::string& Text() const { return text; }
    int Version() const { return version; }
    int Dimension() const { return dimension; }
    char Level() const { return level; }
    // Outside the grid is light.
    bool Dark(int col, int row) const;

private:
    std::string text;
    int version = 0;
    int dimension = 0;
    char level = 'M';
    std::vector<bool> dark;
};

}  // namespace test
