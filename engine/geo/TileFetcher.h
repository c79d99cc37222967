#pragma once
// Fetches the map tiles a view wants into the tile cache, through the app's HTTP client:
// "<base>/tiles/z/x/y.png", a few transfers at a time, the same tile never twice at once.
//
// An answer that is not a PNG, or larger than a tile can be, is refused. A tile that fails is
// logged once ("[MAP] tile z/x/y cannot be fetched: ...") until it next arrives, and is not asked
// for again before the retry time has passed. A 404 is the edge of the server's map: not asked for
// again before the retry time either, but not logged.
//
//   eng::TileFetcher fetcher(eng::HttpClient::Get(), cache, dbUrl);
//   fetcher.Arrived.Add([&](const eng::TileId& tile) { redraw(); });
//   fetcher.Want(view.TilesCovering(a, b).Tiles());
//
// Main thread only (the client completes on the main thread).

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/geo/TileId.h"
#include "engine/net/HttpClient.h"

namespace eng {

class TileCache;

class TileFetcher {
public:
    struct Settings {
        std::size_t maxInFlight = 6;
        double retryAfterSeconds = 10;
        double timeoutSeconds = 15;
    };
    using Clock = std::function<double()>;  // seconds, for the retry time

    TileFetcher(HttpClient& http, TileCache& cache, std::string baseUrl, Settings settings);
    TileFetcher(HttpClient& http, TileCache& cache, std::string baseUrl);
    ~TileFetcher();
    TileFetcher(const TileFetcher&) = delete;
    TileFetcher& operator=(const TileFetcher&) = delete;

    // "<base>/tiles/z/x/y.png"; a trailing "/" of the base is not doubled.
    static std::string TileUrl(std::string_view baseUrl, const TileId& tile);
    std::string UrlOf(const TileId& tile) const { return TileUrl(baseUrl, tile); }

    // The tiles wanted now, the most wanted first. Tiles in the cache, under way or waiting for
    // their retry time are skipped; queued tiles no longer wanted leave the queue (transfers
    // under way finish and are cached).
    void Want(const std::vector<TileId>& tiles);

    bool IsFetching(const TileId& tile) const;  // queued or under way
    std::size_t InFlight() const { return inFlight.size(); }
    std::size_t Queued() const { return queue.size(); }
    void SetClock(Clock clock);

    Event<const TileId&> Arrived;  // the tile is in the cache
    Event<const TileId&> Failed;

private:
    struct Failure {
        double at = 0;
    };
    void Pump();
    void Finish(const TileId& tile, const HttpResponse& response);

    HttpClient& http;
    TileCache& cache;
    std::string baseUrl;
    Settings settings;
    Clock now;
    std::vector<TileId> queue;
    std::map<std::string, HttpHandle> inFlight;  // by "z/x/y"
    std::map<std::string, Failure> failures;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace eng
