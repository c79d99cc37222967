/*
 * Hands out an asset's kept bytes and reads parts of a video through the archive it shares.
 */
#include "engine/content/BundleAsset.h"

#include "engine/content/BundleArchive.h"

namespace eng {

const std::string* BundleAsset::Bytes() const {
    if (const auto* text = As<TextAsset>()) return &text->text;
    if (As<nlohmann::json>()) return &source;
    return nullptr;
}

bool VideoClip::Read(std::uint64_t at, std::uint8_t* out, std::size_t length) const {
    if (!archive) return false;
    // The clip's stored range serves as an index entry without a name.
    BundleEntry entry{{}, offset, size};
    return archive->Read(entry, at, std::span<std::uint8_t>(out, length));
}

}  // namespace eng
