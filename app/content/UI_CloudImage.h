#pragma once
// Shows a picture stored with the database records, served by the database server's image
// endpoint and scaled on request; keeps a disk cache of every picture it has downloaded and shows
// loading and error markers.
//
// The cache holds one PNG per URL under "<cache folder>/CloudImageCache", named by the SHA-256 of
// the URL (upper-case hex) + ".png", written atomically. A cached file that no longer decodes is
// removed and the picture is fetched again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/UIImage.h"

class RemoteConfigManagerUtils;

class UI_CloudImage : public eng::Behaviour {
public:
    static constexpr const char* kCacheFolder = "CloudImageCache";
    // Longer ids are refused: no picture id of the database comes near it.
    static constexpr std::size_t kMaxImageIdBytes = 256;
    // A picture file (downloaded or cached) larger than this is refused.
    static constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
    static constexpr int kMaxPictureSide = 8192;

    eng::Ref<eng::UIImage> image;
    eng::Ref<eng::SceneObject> loadingSprite;
    eng::Ref<eng::SceneObject> errorSprite;
    std::string defaultImageID;
    // Where the database URL comes from; the registered configuration when not set.
    eng::Ref<RemoteConfigManagerUtils> remoteConfig;

    void VisitFields(eng::FieldVisitor& v) override;

    // Shows the picture `imageID`; a width or height of 0 or less leaves that dimension out.
    void Set(const std::string& imageID, int width, int height);
    const std::string& URL() const { return url; }
    void SetURL(const std::string& value);

    // The image URL for `dbUrl`: the id percent-encoded as one path segment, then "?", "w=W&" and
    // "h=H&" for the dimensions above 0.
    static std::string BuildURL(const std::string& dbUrl, const std::string& imageID, int width, int height);
    // The cache file of `pictureUrl` under `cacheRoot` (the app's cache folder).
    static std::filesystem::path CacheFile(const std::filesystem::path& cacheRoot, const std::string& pictureUrl);

    // Keeps the picture's aspect ratio and gives `target` the whole texture, pivot in the centre.
    static void SetImageAspectRatio(const std::shared_ptr<const eng::Image>& texture, eng::UIImage& target);

    // The picture shown now, or null.
    const std::shared_ptr<const eng::Image>& Texture() const { return texture; }
    bool IsDownloading() const;

protected:
    void Start() override;
    void OnDisable() override;

private:
    void DownloadImage();
    bool TryLoadFromCache();
    void OnDownloaded(const eng::HttpResponse& response, std::uint64_t generation, const std::string& requestUrl);
    void ShowTexture(std::shared_ptr<const eng::Image> picture);
    void ReleaseTexture();
    static void SetMarker(const eng::Ref<eng::SceneObject>& marker, bool shown);

    std::string url;
    eng::HttpHandle currentOp;
    std::string currentOpUrl;
    std::uint64_t generation = 0;  // answers of superseded downloads are dropped
    std::string sprite;
    std::shared_ptr<const eng::Image> texture;
};
