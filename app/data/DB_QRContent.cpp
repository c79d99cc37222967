/*
 * Maps a record's content type text to its enumeration value by a linear search through a fixed
 * table.
 */
#include "app/data/DB_QRContent.h"

#include <array>
#include <string_view>
#include <utility>

::QRContentType DB_QRContent::QRContentType() const {
    // The leading "::" is needed because inside the class the method of the same name hides the
    // enumeration.
    static constexpr std::array<std::pair<std::string_view, ::QRContentType>, 7> kTypes{{
        {"embedded_web", ::QRContentType::EmbedWeb},
        {"audio", ::QRContentType::Audio},
        {"document", ::QRContentType::Document},
        {"external_web", ::QRContentType::ExternalWeb},
        {"ghost", ::QRContentType::Ghost},
        {"unlock", ::QRContentType::Unlock},
        {"face_filter", ::QRContentType::FaceFilter},
    }};
    if (!ContentType) return ::QRContentType::EmbedWeb;
    for (auto& [text, type] : kTypes)
        if (*ContentType == text) return type;
    return ::QRContentType::EmbedWeb;
}
