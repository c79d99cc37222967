/*
 * Decodes one bundle entry into an asset, by a path chosen from its catalog type. Decode maps the
 * type to a kind first, so an unlisted type fails before the archive is touched. Audio and video
 * need only the entry's place in the file: a video keeps that place, a clip is decoded through a
 * read callback. JSON, text and pictures are read into memory whole, under a size limit, and then
 * converted. On failure the caller gets null and a reason in its error string.
 */
#include "engine/content/BundleAssetDecoder.h"

#include <array>

#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/media/AudioDecoder.h"

namespace eng {

namespace {

enum class Kind { Unknown, Json, Text, Texture, Audio, Video };

Kind KindOf(std::string_view type) {
    // Several types may share a kind: Texture2D and Sprite both decode as pictures. The array
    // length is fixed, so a ninth type needs the 8 raised as well.
    static constexpr std::array<std::pair<std::string_view, Kind>, 8> kTypes = {{
        {"ContentInfo", Kind::Json},
        {"GameObject", Kind::Json},
        {"Prefab", Kind::Json},
        {"TextAsset", Kind::Text},
        {"Texture2D", Kind::Texture},
        {"Sprite", Kind::Texture},
        {"AudioClip", Kind::Audio},
        {"VideoClip", Kind::Video},
    }};
    for (const auto& [name, kind] : kTypes) {
        if (name == type) return kind;
    }
    return Kind::Unknown;
}

std::optional<nlohmann::json> ParseJson(std::string_view text, const BundleAssetLimits& limits, std::string& error) {
    JsonError jsonError;
    auto value = JsonReader::Parse(text, {limits.maxTextBytes, limits.maxJsonDepth}, jsonError);
    // Nesting past the limit gets its own text, so that a description that is merely too deep is
    // not reported as malformed.
    if (jsonError.kind == JsonError::Kind::TooDeep)
        error = "the JSON nests deeper than " + std::to_string(limits.maxJsonDepth) + " levels";
    else if (jsonError)
        error = "it is not valid JSON";
    return value;
}

}  // namespace

bool BundleAssetDecoder::IsKnownType(std::string_view type) { return KindOf(type) != Kind::Unknown; }

BundleAssetPtr BundleAssetDecoder::Decode(const std::shared_ptr<const BundleArchive>& archive, std::string_view key,
                                          std::string_view entryName, std::string_view type,
                                          const BundleAssetLimits& limits, std::string& error) {
    auto make = [&](BundleAsset::Value value, std::string source = {}) {
        return std::make_shared<const BundleAsset>(std::string(key), std::string(type), std::move(value),
                                                   std::move(source));
    };
    const Kind kind = KindOf(type);
    if (kind == Kind::Unknown) {
        error = "the asset type \"" + std::string(type) + "\" is not one the content system loads";
        return nullptr;
    }
    if (kind == Kind::Video || kind == Kind::Audio) {
        const BundleEntry* entry = archive->Find(entryName);
        if (!entry) {
            error = "the bundle " + archive->Path().filename().string() + " holds no entry " + std::string(entryName);
            return nullptr;
        }
        // No video byte is read here; the clip's own Read fetches them later.
        if (kind == Kind::Video) return make(VideoClip{archive->Path(), entry->offset, entry->size, archive});
        // A clip is decoded from where it lies in the bundle: only its samples take memory.
        const BundleEntry where = *entry;
        // The callback refers to locals of this function, so it must not be kept beyond the Decode
        // call below.
        auto read = [&archive, &where](std::uint64_t at, std::span<std::uint8_t> out) {
            return archive->Read(where, at, out);
        };
        AudioDecodeLimits audio = limits.audio;
        // The encoded size limit comes from maxAudioBytes and replaces whatever limits.audio holds
        // for it.
        audio.maxEncodedBytes = limits.maxAudioBytes;
        auto decoded = AudioDecoder::Decode(where.size, read, audio);
        if (!decoded.clip) {
            error = "the audio clip does not decode: " + decoded.error;
            return nullptr;
        }
        for (const auto& warning : decoded.warnings)
            Log::Warning("[Content] The audio clip {} ({}): {}", key, entryName, warning);
        decoded.clip->name = std::string(key);
        return make(std::move(*decoded.clip));
    }
    // Audio and video have returned by now. Pictures have their own file limit, while JSON and
    // text share maxTextBytes.
    std::size_t limit = kind == Kind::Texture ? static_cast<std::size_t>(limits.image.maxFileBytes)
                                              : limits.maxTextBytes;
    auto bytes = archive->Read(entryName, error, limit);
    if (!bytes) return nullptr;
    // Both views point into bytes, so a case may use them only before it moves the string out.
    std::string_view text(*bytes);
    std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    switch (kind) {
        case Kind::Json: {
            // The parser's reason goes into its own string because broken JSON is no failure here
            // and must not set the caller's error.
            std::string why;
            auto json = ParseJson(text, limits, why);
            if (json) return make(std::move(*json), std::move(*bytes));
            // What a description means is the app's to judge (it reads the bytes with its own
            // rules), so one that is no JSON still loads: as its text, with no JSON value.
            Log::Warning("[Content] The description {} ({}) is kept as text only: {}", key, entryName, why);
            return make(TextAsset{std::move(*bytes)});
        }
        case Kind::Text:
            return make(TextAsset{std::move(*bytes)});
        case Kind::Texture: {
            auto decoded = ImageCodec::Decode(raw, PixelFormat::Rgba32, limits.image);
            if (!decoded.image) {
                error = "the picture cannot be decoded: " + decoded.error;
                return nullptr;
            }
            return make(std::move(*decoded.image));
        }
        default:
            return nullptr;
    }
}

}  // namespace eng
