#pragma once
// What a QR code opens. The values are fixed: they are stored and compared as numbers.

#include <string_view>

enum class QRContentType : int {
    EmbedWeb = 0,
    Audio = 1,
    Document = 2,
    ExternalWeb = 3,
    Ghost = 4,
    Unlock = 5,
    FaceFilter = 6,
};

constexpr std::string_view QRContentTypeName(QRContentType type) {
    switch (type) {
        case QRContentType::EmbedWeb: return "EmbedWeb";
        case QRContentType::Audio: return "Audio";
        case QRContentType::Document: return "Document";
        case QRContentType::ExternalWeb: return "ExternalWeb";
        case QRContentType::Ghost: return "Ghost";
        case QRContentType::Unlock: return "Unlock";
        case QRContentType::FaceFilter: return "FaceFilter";
    }
    return "EmbedWeb";
}
