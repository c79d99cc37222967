#include "tests/support/qr/QrSymbol.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace test {

QrSymbol QrSymbol::Encode(const std::string& text, int version, char level) {
    QRecLevel ec = QR_ECLEVEL_M;
    switch (level) {
    case 'L': ec = QR_ECLEVEL_L; break;
    case 'M': ec = QR_ECLEVEL_M; break;
    case 'Q': ec = QR_ECLEVEL_Q; break;
    case 'H': ec = QR_ECLEVEL_H; break;
    default: throw std::invalid_argument("QrSymbol: unknown level");
    }
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(text.c_str(), version, ec, QR_MODE_8, 1),
                                                  QRcode_free);
    if (!code) throw std::runtime_error("QrSymbol: cannot encode \"" + text + "\"");
    if (version != 0 && code->version != version)
        throw std::runtime_error("QrSymbol: \"" + text + "\" does not fit version " + std::to_string(version));
    QrSymbol symbol;
    symbol.text = text;
    symbol.version = code->version;
    symbol.dimension = code->width;
    symbol.level = level;
    symbol.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    for (std::size_t i = 0; i < symbol.dark.size(); ++i) symbol.dark[i] = (code->data[i] & 1) != 0;
    return symbol;
}

bool QrSymbol::Dark(int col, int row) const {
    if (col < 0 || row < 0 || col >= dimension || row >= dimension) return false;
    return dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(dimension) + static_cast<std::size_t>(col)];
}

}  // namespace test
