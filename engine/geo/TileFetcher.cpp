/*
 * Turns a list of wanted tiles into transfers and files in the cache. Want rebuilds the queue,
 * Pump moves tiles from its front into `inFlight` up to the limit, and Finish stores each answer,
 * raises Arrived or Failed and calls Pump again, so the queue drains without another Want. The
 * time of a failure stays in `failures`, where Want looks before it queues the tile again.
 */
#include "engine/geo/TileFetcher.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/geo/TileCache.h"
#include "engine/image/ImageCodec.h"

namespace eng {

namespace {
// A steady clock, so setting the system time neither shortens nor stretches the retry wait.
double TileFetcherSteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TileFetcher::TileFetcher(HttpClient& httpIn, TileCache& cacheIn, std::string baseUrlIn, Settings settingsIn)
    : http(httpIn), cache(cacheIn), baseUrl(std::move(baseUrlIn)), settings(settingsIn), now(TileFetcherSteadySeconds) {
    // With a limit of 0 the loop in Pump would never start a transfer and the queue would wait for
    // good.
    settings.maxInFlight = std::max<std::size_t>(settings.maxInFlight, 1);
}

TileFetcher::TileFetcher(HttpClient& httpIn, TileCache& cacheIn, std::string baseUrlIn)
    : TileFetcher(httpIn, cacheIn, std::move(baseUrlIn), Settings{}) {}

TileFetcher::~TileFetcher() {
    // Reset before the aborts: a completion that arrives during or after them finds its guard
    // expired and leaves this object and the map being walked alone.
    alive.reset();
    for (const auto& [path, handle] : inFlight) http.Abort(handle);
}

std::string TileFetcher::TileUrl(std::string_view base, const TileId& tile) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + "/tiles/" + tile.Path() + ".png";
}

// An empty function brings back the steady clock, since calling an empty std::function throws.
void TileFetcher::SetClock(Clock clock) { now = clock ? std::move(clock) : Clock(TileFetcherSteadySeconds); }

bool TileFetcher::IsFetching(const TileId& tile) const {
    return inFlight.contains(tile.Path()) || std::find(queue.begin(), queue.end(), tile) != queue.end();
}

void TileFetcher::Want(const std::vector<TileId>& tiles) {
    queue.clear();
    const double time = now();
    for (const auto& tile : tiles) {
        const std::string path = tile.Path();
        if (inFlight.contains(path) || std::find(queue.begin(), queue.end(), tile) != queue.end()) continue;
        // With the default of 10 seconds, a tile that failed at 100 is skipped at 109 and queued
        // again at 110.
        if (auto failed = failures.find(path);
            failed != failures.end() && time - failed->second.at < settings.retryAfterSeconds) {
            continue;
        }
        if (cache.Contains(UrlOf(tile))) continue;
        queue.push_back(tile);
    }
    Pump();
}

void TileFetcher::Pump() {
    while (!queue.empty() && inFlight.size() < settings.maxInFlight) {
        // A copy, because the erase below removes the element from the queue.
        const TileId tile = queue.front();
        queue.erase(queue.begin());
        auto request = HttpRequest::Get(UrlOf(tile), settings.timeoutSeconds);
        request.headers.emplace_back("Accept", "image/png");
        // One byte over the cap: a larger answer fails whole instead of filling memory.
        request.maxResponseBytes = TileCache::kMaxTileBytes;
        // Weak on purpose: a captured copy of `alive` itself would keep the guard from ever
        // expiring.
        std::weak_ptr<int> guard = alive;
        inFlight[tile.Path()] = http.SendUnowned(request, [this, guard, tile](const HttpResponse& response) {
            if (guard.expired()) return;
            Finish(tile, response);
        });
    }
}

void TileFetcher::Finish(const TileId& tile, const HttpResponse& response) {
    const std::string path = tile.Path();
    // Erased before any event, so the slot is free and a handler no longer sees this transfer
    // under way.
    inFlight.erase(path);
    // An abort says nothing about the tile, so no failure time is noted and no event raised; the
    // tile can be wanted again at once.
    if (response.result == HttpResult::Aborted) {
        Pump();
        return;
    }
    std::string problem;
    if (!response.Succeeded()) {
        problem = std::string(HttpResultName(response.result));
        if (response.status > 0) problem += fmt::format(" {}", response.status);
        if (!response.error.empty()) problem += fmt::format(": {}", response.error);
    } else if (response.body.size() > TileCache::kMaxTileBytes) {
        problem = fmt::format("larger than {} bytes", TileCache::kMaxTileBytes);
    } else if (ImageCodec::Sniff({reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size()}) !=
               ImageFileType::Png) {
        problem = "the answer is not a PNG";
    } else if (!cache.Put(UrlOf(tile), response.body)) {
        problem = "it cannot be cached";
    }
    if (problem.empty()) {
        failures.erase(path);
        Arrived.Invoke(tile);
    } else {
        // try_emplace leaves an existing record in place, so `first` is true only for the first
        // failure since the tile last arrived. That limits the log to one line, while the time
        // below is renewed by each failure.
        auto [failure, first] = failures.try_emplace(path);
        failure->second.at = now();
        // A tile the server does not have (outside its map) is no fault: the map ends there.
        const bool absent = response.result == HttpResult::ProtocolError && response.status == 404;
        if (first && !absent) Log::Warning("[MAP] tile {} cannot be fetched: {}", path, problem);
        Failed.Invoke(tile);
    }
    Pump();
}

}  // namespace eng
