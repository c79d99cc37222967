#pragma once
// An asset loaded out of a bundle, by the type the catalog gives it:
//
// | catalog type                         | value              |
// |--------------------------------------|--------------------|
// | ContentInfo, GameObject, Prefab      | JSON description (text when it is no JSON) |
// | TextAsset                            | text               |
// | Texture2D, Sprite                    | Image (RGBA)       |
// | AudioClip                            | AudioClip (PCM16, engine/audio) |
// | VideoClip                            | VideoClip (where the MP4 bytes lie in the bundle) |

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/image/Image.h"

namespace eng {

class BundleArchive;


// A video is played from the bundle in place: its bytes are `size` bytes at `offset` in `file`.
// The clip keeps the bundle open while it exists.
struct VideoClip {
    std::filesystem::path file;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::shared_ptr<const BundleArchive> archive;
    // Reads `length` bytes from `at` within the clip; false past its end.
    bool Read(std::uint64_t at, std::uint8_t* out, std::size_t length) const;
};

struct TextAsset {
    std::string text;
};

class BundleAsset {
public:
    using Value = std::variant<nlohmann::json, TextAsset, Image, AudioClip, VideoClip>;

    // `source`: the entry's bytes as they lie in the bundle, kept for JSON descriptions.
    BundleAsset(std::string keyIn, std::string typeIn, Value valueIn, std::string sourceIn = {})
        : key(std::move(keyIn)), type(std::move(typeIn)), value(std::move(valueIn)), source(std::move(sourceIn)) {}

    const std::string& Key() const { return key; }
    const std::string& Type() const { return type; }
    const Value& Get() const { return value; }
    // The value when it is a T, else null.
    template <class T>
    const T* As() const { return std::get_if<T>(&value); }
    // The entry's bytes for a JSON description or a text, else null: pictures, clips and videos
    // are only kept decoded or in place.
    const std::string* Bytes() const;

private:
    std::string key;
    std::string type;
    Value value;
    std::string source;
};

using BundleAssetPtr = std::shared_ptr<const BundleAsset>;

}  // namespace eng
