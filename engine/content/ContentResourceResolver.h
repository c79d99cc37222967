#pragma once
// Resources that descriptions name ({"resource": "targets/orloj.png"}) read from the bundles that
// are already in the cache, through the content system's catalogs: the path is the asset's key.
// Nothing is downloaded here; a resource whose bundle is not cached fails. Pictures are decoded
// within limits (RGBA, row 0 at the top).
//
//   library.SetResourceResolver(std::make_shared<eng::ContentResourceResolver>(eng::ContentSystem::Get()));

#include <cstddef>
#include <optional>
#include <string>

#include "engine/content/ContentSystem.h"
#include "engine/image/ImageCodec.h"
#include "engine/prefab/SharedValue.h"

namespace eng {

struct ContentResourceLimits {
    std::size_t maxDescriptionBytes = 4u << 20;
    ImageLimits image{4096, 4096, 4096LL * 4096, 32LL * 1024 * 1024};
};

class ContentResourceResolver final : public ResourceResolver {
public:
    explicit ContentResourceResolver(ContentSystem& content, ContentResourceLimits limits = {});

    // An eng::Image for a picture asset; other wanted types are refused. A failure is logged.
    SharedValue Resolve(const std::string& path, const std::type_info& wanted, std::string& error) override;
    // The bytes of the entry of `key` (at most `maxBytes`) from the cached bundle that holds it.
    std::optional<std::string> ReadCached(const std::string& key, std::size_t maxBytes, std::string& error);
    // A description (a prefab or content root) by key, within the description limit.
    std::optional<std::string> ReadDescription(const std::string& key, std::string& error) {
        return ReadCached(key, limits.maxDescriptionBytes, error);
    }

private:
    ContentSystem& content;
    ContentResourceLimits limits;
};

}  // namespace eng
