/*
 * Shows a picture, named by id or address, in a UI image, trying a disk cache before the network.
 * Set turns an id into an address using the remote configuration, SetURL hides what was shown, and
 * DownloadImage either finds the cached file or sends a request that ends in OnDownloaded. Both
 * routes finish in ShowTexture. The generation number ties each response to the call that asked
 * for it, so a late one cannot change the view of a newer address.
 */
#include "app/content/UI_CloudImage.h"

#include <system_error>
#include <utility>

#include "app/content/RemoteConfigManagerUtils.h"
#include "app/foundation/DI.h"
#include "engine/content/ContentSystem.h"
#include "engine/content/Sha256.h"
#include "engine/core/AsciiText.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/image/ImageCodec.h"

namespace {

// Applied to cached files and network responses alike. The cast comes before the multiplication so
// that the pixel count is computed in long long rather than int.
eng::ImageLimits PictureLimits() {
    eng::ImageLimits limits;
    limits.maxWidth = UI_CloudImage::kMaxPictureSide;
    limits.maxHeight = UI_CloudImage::kMaxPictureSide;
    limits.maxPixels = static_cast<long long>(UI_CloudImage::kMaxPictureSide) * UI_CloudImage::kMaxPictureSide;
    limits.maxFileBytes = static_cast<long long>(UI_CloudImage::kMaxPictureBytes);
    return limits;
}

}  // namespace

void UI_CloudImage::VisitFields(eng::FieldVisitor& v) {
    v.Field(image, "image");
    v.Field(loadingSprite, "loadingSprite");
    v.Field(errorSprite, "errorSprite");
    v.Field(defaultImageID, "defaultImageID");
    v.Field(remoteConfig, "remoteConfig");
    eng::Behaviour::VisitFields(v);
}

// Sizes of zero or less are left out of the query: id "a.b" with width 64 and height 0 ends in
// "/download/image/a%2Eb?w=64&". The trailing "&" is part of the address, and the cache name
// hashes the whole address, so changing this format makes existing cache files unreachable.
std::string UI_CloudImage::BuildURL(const std::string& dbUrl, const std::string& imageID, int width, int height) {
    // One path segment whatever the id holds: "/", "?", "#" and dots never reach another path.
    std::string segment;
    for (char c : eng::ContentSystem::PercentEncode(imageID)) {
        if (c == '.') {
            segment += "%2E";
        } else {
            segment += c;
        }
    }
    std::string result = dbUrl + "/download/image/" + segment;
    if (width > 0 || height > 0) {
        result += "?";
        if (width > 0) result += "w=" + std::to_string(width) + "&";
        if (height > 0) result += "h=" + std::to_string(height) + "&";
    }
    return result;
}

// Hashing gives a name of fixed length with no path characters from the address. Width and height
// are part of the address, so each requested size of a picture has its own file.
std::filesystem::path UI_CloudImage::CacheFile(const std::filesystem::path& cacheRoot, const std::string& pictureUrl) {
    return cacheRoot / kCacheFolder / (eng::AsciiUpper(eng::Sha256::Hex(pictureUrl)) + ".png");
}

void UI_CloudImage::Start() {
    if (!defaultImageID.empty()) Set(defaultImageID, 0, 0);
}

void UI_CloudImage::OnDisable() {
    // Abort needs the handle, so the request is stopped before currentOp is cleared.
    if (IsDownloading()) eng::HttpClient::Get().Abort(currentOp);
    currentOp = {};
    ReleaseTexture();
}

bool UI_CloudImage::IsDownloading() const { return currentOp && eng::HttpClient::Get().IsPending(currentOp); }

// A refused id or an unavailable configuration returns before SetURL, leaving the current picture
// and markers as they are.
void UI_CloudImage::Set(const std::string& imageID, int width, int height) {
    if (imageID.empty()) {
        eng::Log::Warning("Image ID is empty");
        return;
    }
    if (imageID.size() > kMaxImageIdBytes) {
        eng::Log::Warning("Image ID is too long ({} bytes, at most {})", imageID.size(), kMaxImageIdBytes);
        return;
    }
    // A reference set on the component wins over the one from the container.
    auto* config = remoteConfig ? remoteConfig.Get() : DI::TryGet<RemoteConfigManagerUtils>();
    if (!config) {
        eng::Log::Error("{} - No remote configuration for the image URL", Name());
        return;
    }
    std::string dbUrl;
    // DbUrl throws until the configuration has been fetched. Nothing is scheduled for later, so a
    // caller that was too early must call Set again.
    try {
        dbUrl = config->DbUrl();
    } catch (const RemoteConfigNotLoadedError& error) {
        eng::Log::Error("{} - {}", Name(), error.what());
        return;
    }
    SetURL(BuildURL(dbUrl, imageID, width, height));
}

void UI_CloudImage::SetURL(const std::string& value) {
    // Everything is hidden before the new address is tried, so a failed download does not leave
    // the previous picture on view.
    SetMarker(loadingSprite, false);
    SetMarker(errorSprite, false);
    if (auto* target = image.Get()) target->SetEnabled(false);
    url = value;
    if (url.empty()) {
        eng::Log::Warning("No URL set for CloudImage");
        return;
    }
    DownloadImage();
}

void UI_CloudImage::DownloadImage() {
    auto& http = eng::HttpClient::Get();
    if (IsDownloading()) {
        http.Abort(currentOp);
        eng::Log::Warning("Previous download was aborted: " + currentOpUrl);
    }
    currentOp = {};
    // Raised before the cache is tried, so a cache hit also outdates earlier requests. A response
    // carrying 4 that arrives when the counter is at 5 is dropped.
    ++generation;

    if (TryLoadFromCache()) return;

    auto request = eng::HttpRequest::Get(url);
    request.headers.emplace_back("Accept", "image/png, image/jpeg, image/*");
    request.maxResponseBytes = kMaxPictureBytes;
    // The callback gets copies of the number and the address, because both members change with the
    // next SetURL.
    std::uint64_t mine = generation;
    std::string requestUrl = url;
    currentOpUrl = url;
    currentOp = http.Send(request, *this, [this, mine, requestUrl](const eng::HttpResponse& response) {
        OnDownloaded(response, mine, requestUrl);
    });
    // A cache hit has returned by now, so the loading marker appears only for network requests.
    SetMarker(loadingSprite, true);
}

// False sends the caller on to the network: there is no cache folder, no file, or a file that does
// not decode. The error_code overload makes a failed lookup count as a missing file instead of
// throwing.
bool UI_CloudImage::TryLoadFromCache() {
    const std::string& cacheRoot = eng::Platform::CachePath();
    if (cacheRoot.empty()) return false;
    auto file = CacheFile(cacheRoot, url);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    auto decoded = eng::ImageCodec::DecodeFile(file, eng::PixelFormat::Rgba32, PictureLimits());
    if (!decoded.image) {
        // A torn or damaged file must not stand for the picture for good.
        std::filesystem::remove(file, ec);
        eng::Log::Warning("Cached image is damaged ({}), removed; downloading it again: {}", decoded.error, url);
        return false;
    }
    ShowTexture(std::make_shared<const eng::Image>(std::move(*decoded.image)));
    eng::Log::Info("Loaded image from cache: " + url);
    return true;
}

void UI_CloudImage::OnDownloaded(const eng::HttpResponse& response, std::uint64_t mine, const std::string& requestUrl) {
    // An outdated response must not clear the handle of the newer request, which is still needed
    // to abort it.
    if (mine == generation) currentOp = {};
    // Tested before the generation so that a request replaced by a newer one is still logged. The
    // markers are left to whoever aborted it.
    if (response.result == eng::HttpResult::Aborted) {
        eng::Log::Error("{} - Download failed or was aborted: {}", Name(), requestUrl);
        return;
    }
    // A later Set owns the markers and the picture now.
    if (mine != generation) return;
    if (!response.Succeeded()) {
        std::string error = response.error.empty() ? std::string(eng::HttpResultName(response.result)) : response.error;
        eng::Log::Error("{} - {} - {}", Name(), error, requestUrl);
        SetMarker(errorSprite, true);
        SetMarker(loadingSprite, false);
        return;
    }
    auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(response.body.data()),
                                               response.body.size());
    auto decoded = eng::ImageCodec::Decode(bytes, eng::PixelFormat::Rgba32, PictureLimits());
    if (!decoded.image) {
        eng::Log::Error("{} - The picture could not be decoded: {} - {}", Name(), decoded.error, requestUrl);
        SetMarker(errorSprite, true);
        SetMarker(loadingSprite, false);
        return;
    }
    auto picture = std::make_shared<const eng::Image>(std::move(*decoded.image));
    if (const std::string& cacheRoot = eng::Platform::CachePath(); !cacheRoot.empty()) {
        // The decoded pixels are encoded again, so a JPEG response is also stored as PNG, matching
        // the extension CacheFile gives.
        auto png = eng::ImageCodec::EncodePng(*picture);
        // This text is logged when encoding yields nothing, since Write is then skipped and cannot
        // supply a reason.
        std::string error = "the picture could not be encoded";
        if (png.empty() ||
            !eng::AtomicFile::Write(CacheFile(cacheRoot, requestUrl),
                                    std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &error)) {
            // The picture still shows; the next start fetches it again.
            eng::Log::Warning("{} - Could not cache the picture: {} - {}", Name(), error, requestUrl);
        }
    }
    ShowTexture(std::move(picture));
    SetMarker(loadingSprite, false);
}

void UI_CloudImage::SetImageAspectRatio(const std::shared_ptr<const eng::Image>& picture, eng::UIImage& target) {
    target.preserveAspect = true;
    // The sprite covers the whole texture; its pivot is the rectangle's centre.
    target.texture = picture;
}

void UI_CloudImage::ShowTexture(std::shared_ptr<const eng::Image> picture) {
    texture = std::move(picture);
    // The sprite is named by the hash of the address, the cache file's name without ".png"; the
    // empty root is enough because only the stem is used.
    sprite = CacheFile({}, url).stem().string();
    auto* target = image.Get();
    if (!target) return;
    SetImageAspectRatio(texture, *target);
    target->sprite = sprite;
    target->SetEnabled(true);
}

void UI_CloudImage::ReleaseTexture() {
    // The target is cleared only while it holds this component's texture, so a picture put there
    // by other code survives. The comparison needs the member, which is therefore reset
    // afterwards.
    if (auto* target = image.Get(); target && target->texture == texture) {
        target->texture = nullptr;
        target->sprite.clear();
    }
    texture = nullptr;
    sprite.clear();
}

void UI_CloudImage::SetMarker(const eng::Ref<eng::SceneObject>& marker, bool shown) {
    // Markers are optional; an unset or expired reference is skipped.
    if (auto* object = marker.Get()) object->SetActive(shown);
}
