#pragma once
// The map's raster tiles under the markers: on every update of the map view (and every camera
// move) it works out the tiles the map camera sees, logs the set when it changes
// ("[MAP] tiles: z=16 x=35300..35303 y=22200..22205, 24 tiles, 20 cached, 4 fetching"), fetches
// the missing ones from the database server ("<db_url>/tiles/z/x/y.png") into the disk cache, keeps
// the decoded ones in a bounded memory cache and draws the view on request.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/geo/TileId.h"
#include "engine/image/Image.h"
#include "engine/math/Vector3.h"

class AbstractMap;
class RemoteConfigManagerUtils;
namespace eng {
class Camera;
class TileCache;
class TileFetcher;
}  // namespace eng

class MapTileLayer : public eng::Behaviour {
public:
    eng::Ref<AbstractMap> abstractMap;
    eng::Ref<eng::Camera> mapCamera;
    // Where the database URL comes from; the registered configuration when not set.
    eng::Ref<RemoteConfigManagerUtils> remoteConfig;
    // Zoom levels above the view's integral zoom: 1 draws 256-pixel tiles at about 512 pixels'
    // detail, which suits a phone's dense screen.
    int detail = 0;
    int cacheBudgetMegabytes = 64;
    int memoryTiles = 96;

    // The tile set in view is logged once it has held this long (virtual seconds).
    static constexpr double kLogAfterSeconds = 0.5;

    MapTileLayer();
    ~MapTileLayer() override;

    void VisitFields(eng::FieldVisitor& v) override;

    // The database server's address instead of the configuration's (the host and tests).
    void SetBaseUrl(std::string url);
    // Works the tile set out again now (the view's Updated and camera moves call it).
    void Refresh();

    const eng::TileRange& Tiles() const { return tiles; }
    // The view as the camera sees it now, `width` × `height` pixels; null before the map has a view.
    std::shared_ptr<const eng::Image> Draw(int width, int height);
    // A tile's decoded picture from memory or the disk cache, or null.
    std::shared_ptr<const eng::Image> Picture(const eng::TileId& tile);

    const eng::TileFetcher* Fetcher() const { return fetcher.get(); }
    eng::TileCache* Cache() const { return cache.get(); }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void LogSettledSet();
    bool EnsureFetcher();
    // The camera's view of the map plane, as two world corners; false when it does not see it.
    bool GroundRectangle(eng::Vector3& low, eng::Vector3& high) const;

    std::string baseUrl;
    std::unique_ptr<eng::TileCache> cache;
    std::unique_ptr<eng::TileFetcher> fetcher;
    bool reportedNoServer = false;
    eng::TileRange tiles;
    std::string loggedSet;
    std::string pendingSet;   // the set in view now, logged once it has held for kLogAfterSeconds
    double pendingSince = 0;
    eng::Vector3 lastCamera{1e30f, 1e30f, 1e30f};
    float lastZoom = -1;
    std::uint64_t updatedHandler = 0;

    struct Decoded {
        std::shared_ptr<const eng::Image> picture;
        std::list<std::string>::iterator use;
    };
    std::list<std::string> uses;  // oldest first
    std::unordered_map<std::string, Decoded> decoded;  // by "z/x/y"
};
