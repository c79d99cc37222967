/*
 * Loads pictures by catalog key from bundles that are already cached. Resolve accepts only Image;
 * it has ReadCached find the key's catalog and bundle, open the cached archive and read the entry,
 * then passes the bytes to ImageCodec. A bundle that is not cached is an error here, not a reason
 * to fetch it.
 */
#include "engine/content/ContentResourceResolver.h"

#include <span>

#include "engine/content/BundleArchive.h"
#include "engine/core/Log.h"

namespace eng {

ContentResourceResolver::ContentResourceResolver(ContentSystem& contentIn, ContentResourceLimits limitsIn)
    : content(contentIn), limits(limitsIn) {}

std::optional<std::string> ContentResourceResolver::ReadCached(const std::string& key, std::size_t maxBytes,
                                                               std::string& error) {
    auto location = content.Locate(key);
    if (!location) {
        error = "no catalog lists " + key;
        return std::nullopt;
    }
    // The lookup stays in the catalog that listed the key, because bundle names are unique only
    // within one catalog.
    const CatalogBundle* bundle = location->catalog->FindBundle(location->asset->bundle);
    if (!bundle) {
        error = "the catalog names no bundle " + location->asset->bundle;
        return std::nullopt;
    }
    if (!content.Cache().Has(*bundle)) {
        error = "the bundle " + bundle->name + " is not on the device";
        return std::nullopt;
    }
    auto archive = content.Cache().Open(*bundle, error);
    if (!archive) return std::nullopt;
    return archive->Read(location->asset->entry, error, maxBytes);
}

SharedValue ContentResourceResolver::Resolve(const std::string& path, const std::type_info& wanted, std::string& error) {
    if (wanted != typeid(Image)) {
        error = "a resource can only be a picture here";
        return {};
    }
    auto bytes = ReadCached(path, static_cast<std::size_t>(limits.image.maxFileBytes), error);
    if (bytes) {
        // A view without a copy, so bytes must stay alive until Decode returns.
        std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        auto decoded = ImageCodec::Decode(raw, PixelFormat::Rgba32, limits.image);
        if (decoded.image) return SharedValue::Of(std::make_shared<Image>(std::move(*decoded.image)));
        error = "the picture cannot be decoded: " + decoded.error;
    }
    // Both read and decode failures arrive here and are logged, while a wrong type only sets
    // error.
    Log::Error("[Content] The picture {} cannot be loaded: {}", path, error);
    return {};
}

}  // namespace eng
