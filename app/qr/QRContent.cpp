/*
 * Copies a database record into plain members, with absent values turned into empty texts or
 * defaults, so that readers need no null checks.
 */
#include "app/qr/QRContent.h"

#include "app/qr/Helpers.h"

namespace QRHarbor {

namespace {

// "name.ext" -> "name": the part before the last dot, when there is a dot.
std::string WithoutExtension(const std::string& imageId) {
    // "scan.v2.png" gives "scan.v2", and ".png" gives an empty text.
    auto dot = imageId.rfind('.');
    return dot == std::string::npos ? imageId : imageId.substr(0, dot);
}

}  // namespace

// A record type of EmbedWeb counts as known only when the type text is absent or exactly
// "embedded_web"; with any other text it marks an unknown type.
QRContent::QRContent(const DB_QRContent& record)
    : id(record.Id.value_or("")),
      contentType(record.QRContentType()),
      audioClip{"Audio", record.AudioId.value_or("")},
      backgroundImageReference(record.BackgroundImageId.value_or("").empty() ? kDefaultBackground
                                                                            : *record.BackgroundImageId),
      imageReference(WithoutExtension(record.ImageId.value_or(""))),
      title("CloudLocalization", record.Title.value_or("")),
      textContent("CloudLocalization", record.Text.value_or("")),
      webLink(record.WebLink.value_or("")),
      faceFilter(record.FaceFilter.value_or("")),
      knownType(!record.ContentType || record.QRContentType() != QRContentType::EmbedWeb ||
                *record.ContentType == "embedded_web"),
      typeText(record.ContentType.value_or("")),
      clear(Helpers::GetClearContent(id)) {}

// `clear` is computed from the member, not from the moved-out parameter; this relies on `id` being
// declared before `clear`.
QRContent::QRContent(std::string idIn) : id(std::move(idIn)), clear(Helpers::GetClearContent(id)) {}

}  // namespace QRHarbor
