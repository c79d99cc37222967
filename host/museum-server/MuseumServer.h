#pragma once
// The reference museum server: one HTTP(S) server in the local or the cloud role.
//
// Local role (the museum's own server, base address A):
//   HEAD/GET A/<platform>/<file>     catalog and bundles; platform is "Android", "iOS",
//                                    "StandaloneWindows64" or "Debug"; from <local-root>/<platform>/
//   POST A/trigger_experience        {"name":"vb"}: starts an exhibit's show (kept in the database;
//                                    "Api-Key" checked when configured)
// Cloud role (base address D, and the content-delivery host names routed to it):
//   HEAD/GET /client_api/v1/environments/production/buckets/<bucket>/release_by_badge/<badge>/
//            entry_by_path/content/?path=<file>   from <cdn-root>/<bucket>/<badge>/<file>
//   GET D/download/image/<id>[?w=W&h=H]  a picture, scaled on request
//   GET or POST D/remote-config          {"status":"success","config":{...}}
// Both roles:
//   POST /find, POST /distinct       the document-database API ("Api-Key" checked when configured)
//   GET /tiles/<z>/<x>/<y>.png       a map tile from the MBTiles file of --tiles (MapTileStore)
//   POST /analytics                  usage events to keep ("Api-Key" checked when configured)
// Writes (/analytics, /trigger_experience) are limited per client address (ClientRateLimiter);
// pictures are scaled on a bounded queue (PictureQueue) and kept scaled on disk (PictureCache).
// With --test-hooks also the fault hooks and the control paths under /_test/ (FaultHooks.h).
//
// Clients cannot change documents; every path component is checked against an allow-list, and
// anything unknown is a 404 with a short JSON reason.

#include "host/museum-server/ApiKeyCheck.h"
#include "host/museum-server/DocumentStore.h"
#include "host/museum-server/FaultHooks.h"
#include "host/museum-server/HttpExchange.h"
#include "host/museum-server/ServerOptions.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace museum {

class HttpServer;
class ClientRateLimiter;
class MapTileStore;
class PictureCache;
class PictureQueue;

class MuseumServer {
public:
    MuseumServer(ServerOptions options, DocumentStore& store, std::string apiKey);
    // With map tiles to serve (null: none, every tile path is a 404).
    MuseumServer(ServerOptions options, DocumentStore& store, std::string apiKey, std::unique_ptr<MapTileStore> tiles);
    ~MuseumServer();
    MuseumServer(const MuseumServer&) = delete;
    MuseumServer& operator=(const MuseumServer&) = delete;

    // Binds the port, writes the port file and prints the listening line.
    bool Start(std::string& error);
    // Serves until Stop; returns false when serving failed.
    bool Run();
    // Safe from any thread.
    void Stop();

    int Port() const { return port; }
    std::string BaseUrl() const;

    // Answers one request. Safe from any thread; the transport sends what it returns.
    HttpReply Handle(const HttpRequest& request);

private:
    static HttpReply Error(int status, const std::string& message);
    HttpReply Route(const HttpRequest& request, RequestRecord& record);
    HttpReply TestControl(const HttpRequest& request);
    HttpReply Find(const HttpRequest& request, RequestRecord& record);
    HttpReply Distinct(const HttpRequest& request, RequestRecord& record);
    HttpReply Analytics(const HttpRequest& request, RequestRecord& record);
    HttpReply TriggerExperience(const HttpRequest& request, RequestRecord& record);
    // The key and the client's share of writes; a refusal to send when they do not allow this write.
    std::optional<HttpReply> RefuseWrite(const HttpRequest& request, RequestRecord& record);
    HttpReply PlatformFile(const HttpRequest& request);
    HttpReply ContentDeliveryFile(const HttpRequest& request);
    HttpReply Image(const HttpRequest& request);
    HttpReply RemoteConfig();
    HttpReply Tile(const HttpRequest& request);
    HttpReply FileReply(const std::filesystem::path& file);
    bool CheckApiKey(const HttpRequest& request, RequestRecord& record) const;
    void RecountEvents();
    void Log(const std::string& line) const;

    ServerOptions options;
    DocumentStore& store;
    ApiKeyCheck apiKeyCheck;
    std::string apiKey;  // handed out through "${api_key}" in the remote configuration only
    FaultHooks hooks;
    std::unique_ptr<MapTileStore> tiles;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<ClientRateLimiter> writes;
    std::unique_ptr<PictureQueue> scaling;
    std::unique_ptr<PictureCache> pictures;  // the cloud role's only
    int port = 0;
    std::atomic<std::size_t> storedEvents{0};
    // When storedEvents was last read from the store (steady clock, nanoseconds).
    std::atomic<std::int64_t> eventsCountedAt{0};
    mutable std::mutex logMutex;
};

}  // namespace museum
