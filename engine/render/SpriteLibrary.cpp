/*
 * Resolves a sprite name to a shared picture or shape and keeps what it resolved. Find asks the
 * name map first, which Add and AddShape fill directly, then the folders, then the content system,
 * and stores a hit from the last two back in the map. Later calls therefore get the same object
 * without decoding again. The set of missing names runs alongside: a failed lookup enters a name,
 * and a registration or a later hit removes it.
 */
#include "engine/render/SpriteLibrary.h"

#include <span>
#include <string_view>

#include "engine/content/ContentResourceResolver.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"

namespace eng {

namespace {

// Rejecting separators and a leading dot keeps the joined path inside its folder: "panel_2.png"
// passes, while "../a", "icons/a" and ".hidden" do not.
bool SpriteFileNameIsPlain(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

// A null or empty image is ignored, so an earlier sprite of that name stays. Otherwise the map
// entry is replaced, and holders of the old sprite keep it through their own pointer.
void SpriteLibrary::Add(const std::string& name, std::shared_ptr<const Image> image, Vector4 border) {
    if (!image || image->Empty()) return;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = name;
    sprite->image = image->Format() == PixelFormat::Rgba32
                        ? std::move(image)
                        : std::make_shared<const Image>(image->Converted(PixelFormat::Rgba32));
    sprite->border = border;
    sprites[name] = std::move(sprite);
    missing.erase(name);
}

void SpriteLibrary::AddShape(const std::string& name, SpriteShape shape) {
    auto sprite = std::make_shared<Sprite>();
    sprite->name = name;
    sprite->shape = shape;
    sprites[name] = std::move(sprite);
    missing.erase(name);
}

void SpriteLibrary::AddFolder(std::filesystem::path folder) { folders.push_back(std::move(folder)); }

// A name resolved once stays bound to its sprite, so a folder added later does not change it; Add
// or AddShape does.
std::shared_ptr<const Sprite> SpriteLibrary::Find(const std::string& name) {
    if (auto it = sprites.find(name); it != sprites.end()) return it->second;
    std::shared_ptr<const Sprite> found = FromFolders(name);
    if (!found) found = FromContent(name);
    if (found) {
        sprites[name] = found;
        missing.erase(name);
        return found;
    }
    // insert reports true only when the name was not in the set yet, which limits the warning to
    // the first miss.
    if (missing.insert(name).second) Log::Warning("[RENDER] missing sprite: {}", LogSafe(name));
    return nullptr;
}

std::shared_ptr<const Sprite> SpriteLibrary::FromFolders(const std::string& name) {
    if (!SpriteFileNameIsPlain(name)) return nullptr;
    for (const auto& folder : folders) {
        // The bare name comes first, for names that already carry their extension. All three forms
        // are tried in one folder before the next, so "a.jpg" in the first folder wins over
        // "a.png" in the second.
        for (const char* suffix : {"", ".png", ".jpg"}) {
            std::filesystem::path file = folder / (name + suffix);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            auto decoded = ImageCodec::DecodeFile(file, PixelFormat::Rgba32, limits);
            if (!decoded.image) {
                Log::Warning("[RENDER] the sprite file {} cannot be read: {}", file.string(), decoded.error);
                // An undecodable file does not end the search; the next suffix or folder may still
                // supply the picture.
                continue;
            }
            auto sprite = std::make_shared<Sprite>();
            sprite->name = name;
            sprite->image = std::make_shared<const Image>(std::move(*decoded.image));
            return sprite;
        }
    }
    return nullptr;
}

std::shared_ptr<const Sprite> SpriteLibrary::FromContent(const std::string& name) {
    if (!content) return nullptr;
    auto location = content->Locate(name);
    if (!location || !location->asset) return nullptr;
    const std::string& type = location->asset->type;
    if (type != "Sprite" && type != "Texture2D") return nullptr;
    ContentResourceResolver reader(*content);
    std::string error;
    auto bytes = reader.ReadCached(name, static_cast<std::size_t>(limits.maxFileBytes), error);
    if (!bytes) return nullptr;  // not on the device (yet)
    std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto decoded = ImageCodec::Decode(raw, PixelFormat::Rgba32, limits);
    if (!decoded.image) {
        Log::Warning("[RENDER] the sprite {} cannot be decoded: {}", LogSafe(name), decoded.error);
        return nullptr;
    }
    auto sprite = std::make_shared<Sprite>();
    sprite->name = name;
    sprite->image = std::make_shared<const Image>(std::move(*decoded.image));
    return sprite;
}

}  // namespace eng
