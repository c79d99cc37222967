/*
 * Works out which map tiles the camera sees, asks for them and draws them into a picture. Refresh
 * projects the screen onto the ground, takes the covering tiles from the view and hands them to
 * the fetcher; it runs at the start, on the view's Updated event, and from Update once the camera
 * or zoom has changed. Draw uses the set that Refresh left and gets each tile through Picture,
 * from the decoded images in memory or else from the tile cache, which the fetcher shares.
 */
#include "app/map/MapTileLayer.h"

#include <algorithm>
#include <cmath>

#include "app/content/RemoteConfigManagerUtils.h"
#include "app/foundation/DI.h"
#include "app/map/AbstractMap.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Time.h"
#include "engine/geo/TileCache.h"
#include "engine/geo/TileFetcher.h"
#include "engine/image/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "engine/render/Camera.h"
#include "engine/render/MapTileRenderer.h"

namespace {
// A tile is 256 pixels; a damaged or foreign file larger than this is no tile.
constexpr eng::ImageLimits kMapTileLayerLimits{.maxWidth = 1024, .maxHeight = 1024, .maxPixels = 1024 * 1024,
                                               .maxFileBytes = eng::TileCache::kMaxTileBytes};
}  // namespace

MapTileLayer::MapTileLayer() = default;
MapTileLayer::~MapTileLayer() = default;

void MapTileLayer::VisitFields(eng::FieldVisitor& v) {
    v.Field(abstractMap, "abstractMap");
    v.Field(mapCamera, "mapCamera");
    v.Field(remoteConfig, "remoteConfig");
    v.Field(detail, "detail");
    v.Field(cacheBudgetMegabytes, "cacheBudgetMegabytes");
    v.Field(memoryTiles, "memoryTiles");
    eng::Behaviour::VisitFields(v);
}

// Without a fetcher the next Refresh builds one for the new address. An empty url brings back the
// look-up in the remote config.
void MapTileLayer::SetBaseUrl(std::string url) {
    baseUrl = std::move(url);
    fetcher.reset();
}

void MapTileLayer::Start() {
    // Unset references: the map and the camera of the hierarchy the layer lives in.
    eng::SceneObject* top = &GetSceneObject();
    while (top->Parent()) top = top->Parent();
    if (!abstractMap) abstractMap = top->GetComponentInChildren<AbstractMap>(true);
    if (!mapCamera) mapCamera = top->GetComponentInChildren<eng::Camera>(true);
    if (auto* map = abstractMap.Get()) {
        updatedHandler = map->View().Updated.Add(*this, [this] { Refresh(); });
    }
    Refresh();
}

// The handler calls into this layer, so it is taken off the view if the map still exists.
void MapTileLayer::OnDestroy() {
    if (auto* map = abstractMap.Get()) map->View().Updated.Remove(updatedHandler);
    fetcher.reset();
}

void MapTileLayer::Update() {
    // A pan moves only the camera; the view's Updated comes with zooms and re-centring.
    auto* camera = mapCamera.Get();
    auto* map = abstractMap.Get();
    if (!camera || !map) return;
    const eng::Vector3 position = camera->GetSceneObject().GetTransform().Position();
    // The limit is on the squared length, so moves up to 0.001 units are ignored. Refresh stores
    // both compared values once the view is initialized.
    if ((position - lastCamera).SqrMagnitude() > 1e-6f || map->View().Zoom() != lastZoom) Refresh();
    LogSettledSet();
}

void MapTileLayer::LogSettledSet() {
    // A flight or a pinch passes many sets on its way: the one the visitor stops at is told.
    if (pendingSet.empty() || pendingSet == loggedSet) return;
    if (eng::Time::UnscaledSeconds() - pendingSince < kLogAfterSeconds) return;
    loggedSet = pendingSet;
    int cached = 0;
    int fetching = 0;
    const auto list = tiles.Tiles();
    for (const auto& tile : list) {
        // A decoded tile counts as cached without asking the cache. A tile that is neither cached
        // nor being fetched is in neither count, so the two need not add up to the list size.
        if (decoded.contains(tile.Path()) || (cache && fetcher && cache->Contains(fetcher->UrlOf(tile)))) ++cached;
        else if (fetcher && fetcher->IsFetching(tile)) ++fetching;
    }
    eng::Log::Info("[MAP] tiles: {}, {} tiles, {} cached, {} fetching", loggedSet, list.size(), cached, fetching);
}

bool MapTileLayer::EnsureFetcher() {
    if (fetcher) return true;
    if (baseUrl.empty()) {
        auto* config = remoteConfig ? remoteConfig.Get() : DI::TryGet<RemoteConfigManagerUtils>();
        // A config that has not loaded yet throws; baseUrl then stays empty and the next Refresh
        // tries again.
        try {
            if (config) baseUrl = config->DbUrl();
        } catch (const RemoteConfigNotLoadedError&) {
        }
    }
    const std::string& cacheRoot = eng::Platform::CachePath();
    if (baseUrl.empty() || cacheRoot.empty()) {
        if (!reportedNoServer) {
            eng::Log::Warning("[MAP] tiles are not fetched: {}",
                              baseUrl.empty() ? "no database address yet" : "the app has no cache folder");
        }
        reportedNoServer = true;
        return false;
    }
    // The cache outlives a change of address; only the fetcher is rebuilt. The budget is raised to
    // at least 1 before the unsigned cast, which would turn a negative number into a huge one. 64
    // gives 67108864 bytes.
    if (!cache) {
        cache = std::make_unique<eng::TileCache>(
            cacheRoot, static_cast<std::uint64_t>(std::max(cacheBudgetMegabytes, 1)) * 1024 * 1024);
    }
    fetcher = std::make_unique<eng::TileFetcher>(eng::HttpClient::Get(), *cache, baseUrl);
    return true;
}

// Finds the smallest axis-aligned ground rectangle around the points where the four screen corners
// meet the map. One corner that misses fails the whole, as the view has no bound there. On false,
// low and high may be partly written and must not be used.
bool MapTileLayer::GroundRectangle(eng::Vector3& low, eng::Vector3& high) const {
    auto* camera = mapCamera.Get();
    if (!camera) return false;
    const float w = static_cast<float>(camera->PixelWidth());
    const float h = static_cast<float>(camera->PixelHeight());
    bool any = false;
    for (eng::Vector2 corner : {eng::Vector2{0, 0}, eng::Vector2{w, 0}, eng::Vector2{0, h}, eng::Vector2{w, h}}) {
        const eng::Ray ray = camera->ScreenPointToRay(corner);
        // The map plane is y = 0; a ray that runs level with it or away never meets it.
        if (ray.direction.y > -1e-6f || ray.origin.y <= 0) return false;
        // From height 200 with direction.y -0.8 the ray meets the ground at 200 / 0.8 = 250.
        const eng::Vector3 hit = ray.GetPoint(-ray.origin.y / ray.direction.y);
        if (!any) {
            low = high = hit;
            any = true;
        }
        low = {std::min(low.x, hit.x), 0, std::min(low.z, hit.z)};
        high = {std::max(high.x, hit.x), 0, std::max(high.z, hit.z)};
    }
    return any;
}

void MapTileLayer::Refresh() {
    auto* map = abstractMap.Get();
    auto* camera = mapCamera.Get();
    if (!map || !camera || !map->View().IsInitialized()) return;
    // Stored before GroundRectangle can fail, so a view that shows the horizon is not tried again
    // on every Update.
    lastCamera = camera->GetSceneObject().GetTransform().Position();
    lastZoom = map->View().Zoom();
    eng::Vector3 low;
    eng::Vector3 high;
    if (!GroundRectangle(low, high)) return;
    tiles = map->View().TilesCovering({low.x, low.z}, {high.x, high.z}, detail);
    auto list = tiles.Tiles();
    if (EnsureFetcher()) {
        // The middle of the view first: that is where the visitor looks.
        const double cx = (tiles.minX + tiles.maxX) / 2.0;
        const double cy = (tiles.minY + tiles.maxY) / 2.0;
        auto wanted = list;
        // For x 4..6 and y 2..4 the middle is (5, 3): that tile comes first, the corners last.
        // Tiles equally far away keep their list order.
        std::stable_sort(wanted.begin(), wanted.end(), [cx, cy](const eng::TileId& a, const eng::TileId& b) {
            return std::hypot(a.x - cx, a.y - cy) < std::hypot(b.x - cx, b.y - cy);
        });
        fetcher->Want(wanted);
    }
    if (tiles.Empty()) return;
    const std::string set = fmt::format("z={} x={}..{} y={}..{}", tiles.z, tiles.minX, tiles.maxX, tiles.minY,
                                        tiles.maxY);
    // An unchanged set keeps its start time; otherwise a slow pan over the same tiles would put
    // off the log line.
    if (set == pendingSet) return;
    pendingSet = set;
    pendingSince = eng::Time::UnscaledSeconds();
}

// Looks in memory, then in the cache, and gives null when neither has a usable tile. The list uses
// runs from least to most recently used, and each decoded entry holds its place in it, so both
// must change together.
std::shared_ptr<const eng::Image> MapTileLayer::Picture(const eng::TileId& tile) {
    const std::string key = tile.Path();
    if (auto it = decoded.find(key); it != decoded.end()) {
        // splice moves the node to the back and leaves the stored iterator valid.
        uses.splice(uses.end(), uses, it->second.use);
        return it->second.picture;
    }
    if (!cache || !fetcher) return nullptr;
    const std::string url = fetcher->UrlOf(tile);
    auto bytes = cache->Read(url);
    if (!bytes) return nullptr;
    auto result = eng::ImageCodec::Decode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()},
                                          eng::PixelFormat::Rgba32, kMapTileLayerLimits);
    if (!result.image) {
        eng::Log::Warning("[MAP] The cached tile {} does not decode ({}), removed; fetching it again", key, result.error);
        // Left in the cache, the same bytes would fail again each time the tile is drawn.
        cache->Remove(url);
        return nullptr;
    }
    auto picture = std::make_shared<const eng::Image>(std::move(*result.image));
    uses.push_back(key);
    decoded[key] = {picture, std::prev(uses.end())};
    // The limit is at least 1 and the new key is at the back, so the picture just added is not the
    // one dropped. A dropped picture lives on while a caller still holds it.
    while (decoded.size() > static_cast<std::size_t>(std::max(memoryTiles, 1))) {
        decoded.erase(uses.front());
        uses.pop_front();
    }
    return picture;
}

std::shared_ptr<const eng::Image> MapTileLayer::Draw(int width, int height) {
    auto* map = abstractMap.Get();
    auto* camera = mapCamera.Get();
    if (!map || !camera || !map->View().IsInitialized() || width <= 0 || height <= 0) return nullptr;
    // Covers a Draw that comes before any Refresh has found tiles.
    if (tiles.Empty()) Refresh();
    auto picture = eng::MapTileRenderer::Draw(map->View(), *camera, tiles,
                                              [this](const eng::TileId& tile) { return Picture(tile); }, width, height);
    return std::make_shared<const eng::Image>(std::move(picture));
}
