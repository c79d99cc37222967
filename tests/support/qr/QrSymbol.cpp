/*
 * Runs the text through eng::PrintedCode once and copies the resulting modules into a row-major
 * grid, which Dark then reads without needing the encoder again.
 */
#include "tests/support/qr/QrSymbol.h"

#include <stdexcept>

#include "engine/xr/PrintedCode.h"

namespace test {

QrSymbol QrSymbol::Encode(const std::string& text, int version, char level) {
    if (std::string_view("LMQH").find(level) == std::string_view::npos || level == '\0')
        throw std::invalid_argument("QrSymbol: unknown level");
    std::string error;
    const auto code = eng::PrintedCode::Encode(text, level, version, error);
    if (!code) throw std::runtime_error("QrSymbol: \"" + text + "\" " + error);
    QrSymbol symbol;
    symbol.text = text;
    // Read back from the code, because a requested version of 0 leaves the choice to the encoder.
    symbol.version = code->Version();
    symbol.dimension = code->Dimension();
    symbol.level = level;
    // Index is row * dimension + col: with dimension 25, column 3 of row 2 is element 53.
    symbol.dark.resize(static_cast<std::size_t>(symbol.dimension) * static_cast<std::size_t>(symbol.dimension));
    for (int row = 0; row < symbol.dimension; ++row)
        for (int col = 0; col < symbol.dimension; ++col)
            symbol.dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(symbol.dimension) +
                        static_cast<std::size_t>(col)] = code->Dark(col, row);
    return symbol;
}

bool QrSymbol::Dark(int col, int row) const {
    // Must precede the indexing: column -1 of row 1 would otherwise read the end of row 0.
    if (col < 0 || row < 0 || col >= dimension || row >= dimension) return false;
    return dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(dimension) + static_cast<std::size_t>(col)];
}

}  // namespace test
