/*
 * Answers the museum's HTTP requests: document queries, analytics and trigger writes, files,
 * scaled pictures, map tiles and the remote configuration. Start reads the fault hooks, starts the
 * HTTP server with Handle as its callback and seeds the event counter; Run needs that server.
 * Handle applies the test hooks, turns exceptions into a 500 and passes ordinary requests to
 * Route, which picks a handler by path, role and method. Several threads answer requests, so
 * handlers can run at once and meet in the document store, the event counter, the write limiter,
 * the picture cache and the scaling queue.
 */
#include "host/museum-server/MuseumServer.h"

#include "engine/core/AsciiText.h"
#include "engine/core/AtomicFile.h"
#include "host/museum-server/AnalyticsBatch.h"
#include "host/museum-server/HttpServer.h"
#include "host/museum-server/ClientRateLimiter.h"
#include "host/museum-server/PictureCache.h"
#include "host/museum-server/PictureQueue.h"
#include "host/museum-server/MapTileStore.h"
#include "host/museum-server/DocumentQuery.h"
#include "host/museum-server/PictureScaler.h"
#include "host/museum-server/SafePath.h"

#include "engine/core/JsonReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace museum {

namespace {
// One limit for the HTTP server's request bodies, the JSON parser and the hooks file. Raising it
// changes all three.
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
constexpr std::uintmax_t kMaxRemoteConfigBytes = 1024u * 1024u;
// Request bodies, the hooks file and the remote configuration: none of them nests deeper.
constexpr int kMaxJsonDepth = 32;
constexpr eng::JsonLimits kBodyLimits{.maxBytes = kMaxBodyBytes, .maxDepth = kMaxJsonDepth};
constexpr int kListenBacklog = 1024;
// How long a picture request waits for a scaling place, or for another request scaling the same.
constexpr std::chrono::milliseconds kPictureWait{10000};

// First path segments that the local role serves from localRoot. Route compares them exactly,
// including case.
const std::array<const char*, 4> kPlatformFolders = {"Android", "iOS", "StandaloneWindows64", "Debug"};

// Why a fault-hook list did not read: a syntax error as just that, a limit by name.
std::string JsonRefusal(const eng::JsonError& error) {
    return error.kind == eng::JsonError::Kind::Syntax ? "not valid JSON" : error.Text();
}

// Goes by the extension in lower case, so "A.PNG" is a PNG; an extension not listed here is sent
// as plain bytes.
std::string ContentTypeFor(const std::filesystem::path& file) {
    std::string ext = eng::AsciiLower(file.extension().string());
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".hash") return "text/plain";
    if (ext == ".wav") return "audio/wav";
    if (ext == ".mp4") return "video/mp4";
    return "application/octet-stream";
}

// Keeps empty pieces: "/a/" gives "", "a" and "", and an empty path gives one empty piece, so the
// result is never empty. The `<=` in the loop is what yields the piece after a trailing slash. The
// pieces are views into `path`, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// One number of a tile path: digits only, no sign, at most 7 of them (2^22 has 7).
std::optional<int> TileNumber(std::string_view text) {
    // Seven digits are at most 9999999, which fits an int, so the conversion below cannot overflow
    // and its result needs no check. Leading zeros are accepted: "03" is 3.
    if (text.empty() || text.size() > 7) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "/tiles/z/x/y.png": 404 for another shape, 400 for numbers that are no tile, 0 when `tile` is set.
int ParseTilePath(std::string_view path, eng::TileId& tile) {
    constexpr std::string_view prefix = "/tiles/";
    constexpr std::string_view suffix = ".png";
    if (!path.starts_with(prefix) || !path.ends_with(suffix)) return 404;
    // The length cannot go below zero: the prefix ends in "/" and the suffix starts with ".", so
    // they cannot overlap. "/tiles/.png" leaves an empty middle, which is one piece and gives 404.
    auto parts = SplitPath(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
    if (parts.size() != 3) return 404;
    auto z = TileNumber(parts[0]);
    auto x = TileNumber(parts[1]);
    auto y = TileNumber(parts[2]);
    if (!z || !x || !y || *z > eng::TileId::MaxZoom) return 400;
    // The zoom is checked first, which keeps the shift in range. At zoom 3 the side is 8, so x and
    // y run from 0 to 7 and "/tiles/3/8/0.png" gives 400.
    const std::int64_t side = std::int64_t(1) << *z;
    if (*x >= side || *y >= side) return 400;
    tile = {*z, *x, *y};
    return 0;
}

// The size is checked before the buffer is allocated, and a file of exactly `limit` bytes passes.
// If the file shrinks after that the read fails; if it grows, only the first `size` bytes are
// taken. On failure `error` holds a short reason that callers put behind the file's name.
bool ReadSmallFile(const std::filesystem::path& file, std::uintmax_t limit, std::string& out, std::string& error) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "missing";
        return false;
    }
    if (size > limit) {
        error = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    out.assign(static_cast<std::size_t>(size), '\0');
    if (!in.read(out.data(), static_cast<std::streamsize>(size))) {
        error = "cannot be read";
        return false;
    }
    return true;
}

// "w" or "h" of a picture request: absent, or an integer from 1 to PictureScaler::kMaxOutputSide.
bool ReadSide(const HttpRequest& request, const char* name, std::optional<int>& out) {
    // Absent is a success that leaves `out` empty. Present but empty is a failure, as are "0",
    // "+5" and "300px", where the parser stops at the "p".
    if (!request.HasParam(name)) return true;
    std::string text = request.Param(name);
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 1 || value > PictureScaler::kMaxOutputSide) {
        return false;
    }
    out = value;
    return true;
}

// With no dot or slash in the id, the name built from it stays directly inside the images folder,
// and the extension is the one Image adds.
bool IsImageId(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (char c : id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Replaces the names in every string value at any depth; object keys stay as they are. The pairs
// are applied in order, so a later name is also found inside text that an earlier one put in.
void Substitute(nlohmann::ordered_json& json, const std::vector<std::pair<std::string, std::string>>& values) {
    if (json.is_string()) {
        std::string text = json.get<std::string>();
        for (const auto& [name, value] : values) {
            // The search goes on behind the inserted value, so a value that contains its own name
            // is not expanded again and the loop ends.
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
                text.replace(at, name.size(), value);
            }
        }
        json = text;
    } else if (json.is_structured()) {
        for (auto& item : json) Substitute(item, values);
    }
}

}  // namespace

// `store` is kept by reference and must outlive the server. apiKeyCheck reads the key before it is
// moved into apiKey; members initialize in the order the class declares them, so apiKeyCheck has
// to be declared first.
MuseumServer::MuseumServer(ServerOptions optionsIn, DocumentStore& storeIn, std::string apiKeyIn)
    : options(std::move(optionsIn)), store(storeIn), apiKeyCheck(apiKeyIn), apiKey(std::move(apiKeyIn)) {
    writes = std::make_unique<ClientRateLimiter>(ClientRateLimiter::Limits{
        .perMinute = static_cast<double>(options.writeRate), .burst = static_cast<double>(options.writeBurst)});
    const std::size_t jobs = options.scaleJobs > 0 ? static_cast<std::size_t>(options.scaleJobs) : PictureQueue::DefaultRunning();
    scaling = std::make_unique<PictureQueue>(jobs, static_cast<std::size_t>(options.scaleQueue), kPictureWait);
    // Only the cloud role routes to Image, the one handler that uses `pictures`; in the local role
    // the pointer stays null. The cast comes before the multiplication, since 2048 megabytes would
    // already overflow an int.
    if (options.role == ServerRole::Cloud) {
        pictures = std::make_unique<PictureCache>(options.pictureCacheDir,
                                                  static_cast<std::uintmax_t>(options.pictureCacheMegabytes) * 1024u * 1024u);
    }
}

MuseumServer::~MuseumServer() = default;

// The other constructor leaves `tiles` null, and Tile then answers 404.
MuseumServer::MuseumServer(ServerOptions optionsIn, DocumentStore& storeIn, std::string apiKeyIn,
                           std::unique_ptr<MapTileStore> tilesIn)
    : MuseumServer(std::move(optionsIn), storeIn, std::move(apiKeyIn)) {
    tiles = std::move(tilesIn);
}

// The address a client can open: a wildcard address becomes the loopback one, and an IPv6 address
// gets brackets so that its colons are not taken for the port, as "::" becomes "[::1]". The port
// is known once Start has set it. RemoteConfig hands this address out as "${cloud}".
std::string MuseumServer::BaseUrl() const {
    std::string host = options.bindAddress;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(options.UsesTls() ? "https://" : "http://") + host + ":" + std::to_string(port);
}

// Called from the threads that answer requests; the lock keeps their lines whole, and std::endl
// flushes each one.
void MuseumServer::Log(const std::string& line) const {
    std::lock_guard lock(logMutex);
    std::cout << "[museum-server] " << line << std::endl;
}

HttpReply MuseumServer::Error(int status, const std::string& message) { return HttpReply::Error(status, message); }

// The hooks file is read before the server listens, so a bad one fails the start without opening a
// port. On false, `error` says why.
bool MuseumServer::Start(std::string& error) {
    if (options.testHooks && !options.hooksFile.empty()) {
        std::string text;
        std::string readError;
        if (!ReadSmallFile(options.hooksFile, kMaxBodyBytes, text, readError)) {
            error = "hooks file " + options.hooksFile + ": " + readError;
            return false;
        }
        eng::JsonError jsonError;
        auto json = eng::JsonReader::Parse(text, kBodyLimits, jsonError);
        // ParseList runs only on JSON that parsed, so the message below can tell the two failures
        // apart by whether `json` is set.
        auto list = json ? FaultHook::ParseList(*json, readError) : std::nullopt;
        if (!list) {
            error = "hooks file " + options.hooksFile + ": " + (json ? readError : JsonRefusal(jsonError));
            return false;
        }
        hooks.Add(std::move(*list));
    }

    HttpServerSettings settings;
    settings.bindAddress = options.bindAddress;
    settings.port = options.EffectivePort();
    settings.tlsCert = options.tlsCert;
    settings.tlsKey = options.tlsKey;
    // Half the hardware threads, from 1 to 4: 6 give 3 and 16 give 4. hardware_concurrency may
    // return 0 when it does not know, and the clamp turns that into 1.
    settings.ioThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    settings.workers = options.threads;
    settings.queueLimit = options.queueLimit;
    settings.maxConnections = options.maxConnections;
    settings.maxConnectionsPerClient = options.maxConnectionsPerClient;
    settings.maxRequestsPerConnection = 100;
    // Options are in seconds with fractions: 2.5 becomes 2500 ms. Anything below a millisecond is
    // cut off.
    auto milliseconds = [](double seconds) { return std::chrono::milliseconds(static_cast<long long>(seconds * 1000)); };
    settings.headerTimeout = milliseconds(options.headerTimeout);
    settings.bodyTimeout = milliseconds(options.bodyTimeout);
    settings.idleTimeout = milliseconds(options.idleTimeout);
    settings.writeTimeout = milliseconds(options.writeTimeout);
    settings.maxBodyBytes = kMaxBodyBytes;
    settings.listenBacklog = kListenBacklog;
    HttpServer::AccessLog accessLog;
    if (!options.quiet) accessLog = [this](const std::string& line) { Log(line); };
    // The callbacks hold `this`, so the MuseumServer must stay in place for as long as the HTTP
    // server can call them.
    http = std::make_unique<HttpServer>(
        std::move(settings), [this](const HttpRequest& request) { return Handle(request); }, std::move(accessLog));
    if (!http->Start(error)) return false;
    port = http->Port();

    // Starting values for the event cap: Analytics adds to this count, and RecountEvents waits a
    // second from this time before it asks the store again.
    storedEvents = store.EventCount();
    eventsCountedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    // Written after the server has started, so whoever waits for the file finds a port already
    // taken by this server.
    if (!options.portFile.empty()) {
        if (!eng::AtomicFile::Write(options.portFile, std::to_string(port) + "\n")) {
            error = "cannot write the port file " + options.portFile;
            return false;
        }
    }
    const char* role = options.role == ServerRole::Local ? "local" : "cloud";
    // --quiet: errors and warnings only.
    if (!options.quiet) {
        Log(std::string(role) + " role listening on " + BaseUrl() + " (" + std::to_string(store.DocumentCount()) +
            " documents" + (tiles ? ", map tiles from " + tiles->File().string() : std::string()) +
            (apiKeyCheck.Configured() ? ", Api-Key required" : ", no Api-Key") +
            (options.testHooks ? ", TEST HOOKS ENABLED" : "") + ")");
        Log(std::to_string(options.threads) + " threads answer requests; at most " +
            std::to_string(http->MaxConnections()) + " connections, " +
            std::to_string(options.maxConnectionsPerClient) + " from one address" +
            (http->MaxConnections() < options.maxConnections ? " (fewer than asked: the open-file limit)" : ""));
    } else if (options.testHooks) {
        Log("warning: TEST HOOKS ENABLED");
    }
    // In quiet mode the start lines above, which tell of the lower connection limit, are left out,
    // so it gets a warning of its own.
    if (options.quiet && http->MaxConnections() < options.maxConnections) {
        Log("warning: at most " + std::to_string(http->MaxConnections()) +
            " connections, fewer than asked: the open-file limit");
    }
    // A comparison of text, not of addresses: the wildcard and an empty address bring the warning,
    // and so does any other spelling of loopback.
    if (options.bindAddress != "127.0.0.1" && options.bindAddress != "::1" && options.bindAddress != "localhost") {
        Log("warning: listening beyond loopback on " + options.bindAddress);
    }
    return true;
}

// Start must have succeeded first; before it `http` is null.
bool MuseumServer::Run() { return http->Run(); }

// The hooks go first because a request may still be inside hooks.Sleep for an injected delay.
// `http` is null until Start creates it, so Stop may also be called before that.
void MuseumServer::Stop() {
    hooks.Shutdown();
    if (http) http->Stop();
}

// The one entry for requests. A matching hook can delay, then drop, or replace the reply, and
// finally cut it short. The effects add up in `record.fault`, for example "delay 200 ms, status
// 503, truncate 10". A request that throws gets a 500 and is not recorded.
HttpReply MuseumServer::Handle(const HttpRequest& request) {
    HttpReply reply;
    try {
        // Handled ahead of the hooks and the record, so control requests neither use up a hook nor
        // show up in the list they ask for. Without test hooks such a path goes to Route and ends
        // as 404.
        if (options.testHooks && request.path.starts_with("/_test/")) {
            return TestControl(request);
        }
        RequestRecord record;
        record.method = request.method;
        record.path = request.path;
        auto query = request.target.find('?');
        if (query != std::string::npos) record.query = request.target.substr(query + 1);
        // The record tells whether a key came, not the key itself. CheckApiKey later replaces
        // "present" with "accepted" or "rejected".
        record.apiKey = request.HasHeader("Api-Key") ? "present" : "absent";
        record.contentType = request.Header("Content-Type");
        record.body = request.body;
        record.bodyBytes = request.body.size();

        std::optional<FaultHook> hook;
        if (options.testHooks) hook = hooks.Take(request.method, request.path);
        if (hook && hook->delayMs > 0) {
            record.fault = "delay " + std::to_string(hook->delayMs) + " ms";
            hooks.Sleep(std::chrono::milliseconds(hook->delayMs));
        }
        // Drop wins over a status, a body or a truncation in the same hook. Route does not run, so
        // the request changes nothing in the store; status 0 in the record stands for no reply.
        if (hook && hook->drop) {
            record.fault += record.fault.empty() ? "drop" : ", drop";
            record.status = 0;
            hooks.Record(std::move(record));
            reply.drop = true;
            return reply;
        }
        // Takes the place of the handler, so an injected reply to a write stores nothing. A hook
        // with a body alone answers 200; one with a status alone gets the "injected fault" body.
        if (hook && (hook->status > 0 || hook->body)) {
            reply.status = hook->status > 0 ? hook->status : 200;
            reply.body = hook->body ? *hook->body : eng::JsonText(nlohmann::json{{"error", "injected fault"}});
            reply.contentType = hook->contentType;
            record.fault += (record.fault.empty() ? "" : ", ") + std::string("status ") + std::to_string(reply.status);
        } else {
            reply = Route(request, record);
        }
        // Applies to injected and real replies alike.
        if (hook && hook->truncateBytes) {
            reply.truncateBytes = hook->truncateBytes;
            record.fault += (record.fault.empty() ? "" : ", ") + std::string("truncate ") +
                            std::to_string(*reply.truncateBytes);
        }
        record.status = reply.status;
        if (options.testHooks) hooks.Record(std::move(record));
        return reply;
    } catch (const std::exception& exception) {
        // The exception's text goes to the log; the client gets only the general message.
        Log("error while answering " + request.method + " " + request.path + ": " + exception.what());
        return Error(500, "internal error");
    }
}

// The path is matched before the method, so a known path with the wrong method gives 405 with an
// Allow header, and an unknown one 404. A path that belongs to the other role counts as unknown.
HttpReply MuseumServer::Route(const HttpRequest& request, RequestRecord& record) {
    const std::string& path = request.path;
    const std::string& method = request.method;
    const bool read = method == "GET" || method == "HEAD";
    const bool local = options.role == ServerRole::Local;
    // Runs `handle` only when the method fits, so no handler has to check it again.
    auto only = [&](bool allowed, const char* allow, auto&& handle) -> HttpReply {
        if (allowed) return handle();
        HttpReply reply = Error(405, method + " is not allowed here");
        reply.headers.emplace_back("Allow", allow);
        return reply;
    };

    if (path == "/find") return only(method == "POST", "POST", [&] { return Find(request, record); });
    if (path == "/distinct") return only(method == "POST", "POST", [&] { return Distinct(request, record); });
    if (path == "/analytics") return only(method == "POST", "POST", [&] { return Analytics(request, record); });
    if (path.starts_with("/tiles/")) return only(read, "GET, HEAD", [&] { return Tile(request); });
    if (local) {
        if (path == "/trigger_experience") {
            return only(method == "POST", "POST", [&] { return TriggerExperience(request, record); });
        }
        auto parts = SplitPath(path);
        // A leading slash gives an empty first piece, so "/Android/a.json" has three and passes,
        // while "/Android" has two and ends as 404.
        if (parts.size() >= 3 && parts[0].empty()) {
            for (const char* folder : kPlatformFolders) {
                if (parts[1] == folder) return only(read, "GET, HEAD", [&] { return PlatformFile(request); });
            }
        }
    } else {
        if (path == "/remote-config") {
            return only(method == "GET" || method == "POST", "GET, POST", [&] { return RemoteConfig(); });
        }
        if (path.starts_with("/download/image/")) {
            return only(method == "GET", "GET", [&] { return Image(request); });
        }
        if (path.starts_with("/client_api/v1/environments/")) {
            return only(read, "GET, HEAD", [&] { return ContentDeliveryFile(request); });
        }
    }
    return Error(404, "unknown path");
}

// Fills in `record.apiKey` as well as answering. `presented` keeps the header's text alive for the
// view passed to Accepts, and staying empty it tells a missing key from a wrong one. The log line
// names that difference without quoting the key.
bool MuseumServer::CheckApiKey(const HttpRequest& request, RequestRecord& record) const {
    std::optional<std::string> presented;
    if (request.HasHeader("Api-Key")) presented = request.Header("Api-Key");
    bool accepted = apiKeyCheck.Accepts(presented ? std::optional<std::string_view>(*presented) : std::nullopt);
    if (presented) record.apiKey = accepted ? "accepted" : "rejected";
    if (!accepted && !options.quiet) {
        Log(std::string("refused ") + request.path + ": Api-Key " + (presented ? "wrong" : "missing"));
    }
    return accepted;
}

// Checks the key, then the query, then reads the collection. A bad query gives 400 with the
// parser's reason; a database failure is logged and the client gets only a general 500.
HttpReply MuseumServer::Find(const HttpRequest& request, RequestRecord& record) {
    if (!CheckApiKey(request, record)) return Error(401, "missing or wrong Api-Key");
    std::string error;
    auto query = DocumentQuery::ParseFind(request.body, error);
    if (!query) return Error(400, error);
    auto documents = store.Documents(query->collection, error);
    if (!documents) {
        Log("database error: " + error);
        return Error(500, "database error");
    }
    HttpReply reply;
    reply.body += '[';
    bool first = true;
    for (const auto& document : *documents) {
        // The parsed form serves for matching, while the stored text is what goes out, so nothing
        // is serialized again. The comma goes before each match but the first; with no match the
        // body is "[]".
        if (!query->MatchesAll() && !query->Matches(document.parsed)) continue;
        if (!first) reply.body += ',';
        reply.body += document.text;
        first = false;
    }
    reply.body += ']';
    return reply;
}

// Filters as Find does, then collects the different values of one field in the order they first
// appear. Documents that lack the field or do not parse are passed over.
HttpReply MuseumServer::Distinct(const HttpRequest& request, RequestRecord& record) {
    if (!CheckApiKey(request, record)) return Error(401, "missing or wrong Api-Key");
    std::string error;
    auto query = DocumentQuery::ParseDistinct(request.body, error);
    if (!query) return Error(400, error);
    auto documents = store.Documents(query->collection, error);
    if (!documents) {
        Log("database error: " + error);
        return Error(500, "database error");
    }
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    std::unordered_set<std::string> seen;
    for (const auto& stored : *documents) {
        if (!query->MatchesAll() && !query->Matches(stored.parsed)) continue;
        // Parsed again in key order: an object value goes out as it was imported.
        eng::JsonError jsonError;
        auto document = eng::JsonReader::ParseOrdered(stored.text, DocumentStore::kDocumentLimits, jsonError);
        if (!document) continue;
        auto it = document->find(query->field);
        if (it == document->end()) continue;
        // Values are compared by their JSON text, so 1 and 1.0 count as two, and so do two objects
        // with the same members in another order.
        if (seen.insert(it->dump()).second) values.push_back(*it);
    }
    HttpReply reply;
    reply.body = eng::JsonText(values);
    return reply;
}

// The gate for both write routes: no value means go on, a value is the reply to send. The key is
// checked first, so a request with a wrong key takes nothing from the allowance of its address.
std::optional<HttpReply> MuseumServer::RefuseWrite(const HttpRequest& request, RequestRecord& record) {
    if (!CheckApiKey(request, record)) return Error(401, "missing or wrong Api-Key");
    if (auto refusal = writes->Take(request.remoteAddress)) {
        // Once per run of refusals: a client that keeps sending does not fill the log.
        if (refusal->first) {
            Log("refused " + request.path + " from " + request.remoteAddress +
                ": too many writes (more refusals are not logged until it may write again)");
        }
        const std::string seconds = std::to_string(refusal->retryAfter.count());
        HttpReply reply = Error(429, "too many writes from this address; try again in " + seconds + " s");
        reply.headers.emplace_back("Retry-After", seconds);
        return reply;
    }
    return std::nullopt;
}

HttpReply MuseumServer::Analytics(const HttpRequest& request, RequestRecord& record) {
    if (auto refusal = RefuseWrite(request, record)) return std::move(*refusal);
    std::string error;
    auto events = AnalyticsBatch::Parse(request.body, error);
    if (!events) return Error(400, error);
    RecountEvents();
    // The batch is counted before it is written, so writers running at once see each other's
    // share. fetch_add returns the old count: with a cap of 1000 and 995 stored, 5 events fit,
    // while 10 would make 1005 and are taken back with a 507. A batch is stored whole or refused
    // whole.
    std::size_t before = storedEvents.fetch_add(events->size());
    if (before + events->size() > options.maxEvents) {
        storedEvents -= events->size();
        Log("refused analytics events: the event store is full");
        return Error(507, "the event store is full");
    }
    if (!store.AddEvents(*events, error)) {
        // Nothing was stored, so the share counted above is given back.
        storedEvents -= events->size();
        Log("database error: " + error);
        return Error(500, "database error");
    }
    HttpReply reply;
    reply.body = eng::JsonText(nlohmann::json{{"accepted", events->size()}});
    return reply;
}

// Servers that share one database each count only their own writes: the stored events are
// counted again at most once a second, so the cap holds for all of them within a second's writes.
void MuseumServer::RecountEvents() {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::int64_t last = eventsCountedAt.load();
    if (now - last < std::chrono::nanoseconds(std::chrono::seconds(1)).count()) return;
    // Of several threads that find the second over, the exchange lets one through to ask the
    // store; the others go on with the count as it is.
    if (!eventsCountedAt.compare_exchange_strong(last, now)) return;
    storedEvents = store.EventCount();
}

HttpReply MuseumServer::TriggerExperience(const HttpRequest& request, RequestRecord& record) {
    if (auto refusal = RefuseWrite(request, record)) return std::move(*refusal);
    eng::JsonError jsonError;
    auto json = eng::JsonReader::Parse(request.body, kBodyLimits, jsonError);
    if (!json || !json->is_object()) return Error(400, "the body must be a JSON object like {\"name\":\"vb\"}");
    auto name = json->find("name");
    // The size test also refuses a body with further members, so {"name":"vb","x":1} gives 400.
    if (name == json->end() || !name->is_string() || json->size() != 1) {
        return Error(400, "the body must hold exactly a \"name\"");
    }
    const std::string& text = name->get_ref<const std::string&>();
    // The length, space and dot tests come on top of SafePath's rule for a path component: "vb"
    // can pass, "v.b" cannot.
    if (text.size() > 64 || !SafePath::IsSafeComponent(text) || text.find(' ') != std::string::npos ||
        text.find('.') != std::string::npos) {
        return Error(400, "the experience name may hold letters, digits, \"_\" and \"-\"");
    }
    std::string error;
    if (!store.AddTrigger(text, error)) {
        Log("database error: " + error);
        return Error(500, "database error");
    }
    if (!options.quiet) Log("experience triggered: " + text);
    HttpReply reply;
    reply.body = eng::JsonText(nlohmann::json{{"ok", true}});
    return reply;
}

// Sets up the reply without reading the contents: it carries the path and the size. The file may
// vanish between the two queries, so the second error also gives 404.
HttpReply MuseumServer::FileReply(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return Error(404, "no such file");
    HttpReply reply;
    reply.file = file;
    reply.fileSize = std::filesystem::file_size(file, ec);
    if (ec) return Error(404, "no such file");
    reply.contentType = ContentTypeFor(file);
    return reply;
}

HttpReply MuseumServer::PlatformFile(const HttpRequest& request) {
    // Drops the leading slash to make the path relative. The platform folder stays in it, so
    // "/Android/a.json" is looked up as "Android/a.json" under localRoot.
    auto file = SafePath::Resolve(options.localRoot, std::string_view(request.path).substr(1));
    if (!file) return Error(404, "path not allowed");
    return FileReply(*file);
}

HttpReply MuseumServer::ContentDeliveryFile(const HttpRequest& request) {
    // /client_api/v1/environments/production/buckets/<bucket>/release_by_badge/<badge>/entry_by_path/content/
    auto parts = SplitPath(request.path);
    // One trailing slash is optional. SplitPath returns at least one piece, so back() is valid.
    if (parts.back().empty()) parts.pop_back();
    // The empty entry at 0 is what stands before the leading slash; those at 6 and 8 are places
    // for the bucket and the badge, which the loop skips.
    static const std::array<std::string_view, 11> kShape = {
        "", "client_api", "v1", "environments", "production", "buckets", "", "release_by_badge", "", "entry_by_path", "content"};
    if (parts.size() != kShape.size()) return Error(404, "unknown path");
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (i == 6 || i == 8) continue;
        if (parts[i] != kShape[i]) return Error(404, "unknown path");
    }
    // Each must be a single component before it is joined into the path below.
    if (!SafePath::IsSafeComponent(parts[6]) || !SafePath::IsSafeComponent(parts[8])) {
        return Error(404, "bucket or badge not allowed");
    }
    if (!request.HasParam("path")) return Error(404, "no \"path\" in the query");
    // Bucket "b1", badge "latest" and path "x/y.json" become "b1/latest/x/y.json" under cdnRoot.
    // The joined path goes through Resolve because "path" comes from the query and may hold
    // anything.
    std::string relative = std::string(parts[6]) + "/" + std::string(parts[8]) + "/" + request.Param("path");
    auto file = SafePath::Resolve(options.cdnRoot, relative);
    if (!file) return Error(404, "path not allowed");
    return FileReply(*file);
}

// Finds the stored file, tells its type by its first bytes, and sends it as it is when no size is
// asked. Otherwise the scaled picture comes from the cache, from another request making the same
// one, or from a scaling job run here.
HttpReply MuseumServer::Image(const HttpRequest& request) {
    const std::string id(std::string_view(request.path).substr(std::string_view("/download/image/").size()));
    if (!IsImageId(id)) return Error(404, "picture ids hold letters, digits, \"_\" and \"-\" only");
    std::optional<int> width;
    std::optional<int> height;
    if (!ReadSide(request, "w", width) || !ReadSide(request, "h", height)) {
        return Error(400, "\"w\" and \"h\" must be whole numbers from 1 to " +
                              std::to_string(PictureScaler::kMaxOutputSide));
    }
    const std::filesystem::path folder = std::filesystem::path(options.dataDir) / "images";
    std::filesystem::path file;
    // The first match wins: with both a .png and a .jpg for one id, the .png is sent. The
    // extension only finds the file; the content type comes from its bytes.
    for (const char* extension : {".png", ".jpg", ".jpeg"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / (id + extension), ec)) {
            file = folder / (id + extension);
            break;
        }
    }
    if (file.empty()) return Error(404, "no such picture");
    std::error_code sizeError;
    std::error_code timeError;
    // Size and time also go into the cache key, so a replaced picture whose size or time differs
    // is scaled anew.
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    const auto modified = std::filesystem::last_write_time(file, timeError);
    const bool unreadable = sizeError || timeError;
    if (unreadable || size > static_cast<std::uintmax_t>(PictureScaler::kMaxStoredBytes)) {
        Log("picture " + file.string() + ": " + (unreadable ? "cannot be read" : "larger than " +
                                                  std::to_string(PictureScaler::kMaxStoredBytes) + " bytes"));
        return Error(500, "the stored picture cannot be read");
    }
    // Only the signature is read here: the first bytes tell PNG from JPEG.
    std::array<char, 16> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 16 bytes fails the read, but gcount still tells how many bytes came, and
    // only those are looked at.
    const auto type = eng::ImageCodec::Sniff(
        {reinterpret_cast<const uint8_t*>(head.data()), static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount()))});
    if (type == eng::ImageFileType::Unknown) {
        Log("picture " + id + " is neither PNG nor JPEG");
        return Error(500, "the stored picture is damaged");
    }
    // The stored picture goes out from the file, as it is.
    auto stored = [&] {
        HttpReply reply;
        reply.file = file;
        reply.fileSize = size;
        reply.contentType = eng::ImageCodec::MimeType(type);
        return reply;
    };
    // An unchanged entry holds no bytes: the stored file already fits the request and is sent
    // instead.
    auto answer = [&](PictureCache::Entry entry) {
        if (entry.unchanged) return stored();
        HttpReply reply;
        reply.contentType = eng::ImageCodec::MimeType(type);
        reply.body = std::move(entry.bytes);
        return reply;
    };
    if (!width && !height) return stored();

    // 0 stands for a side that was not given and cannot be mistaken for a requested one, as
    // ReadSide refuses 0. A request for w=300 alone uses 300 and 0.
    const std::string key = PictureCache::Key(file, size, modified, width.value_or(0), height.value_or(0));
    // Two rounds, so that a request whose wait for another one brought nothing can still try to
    // make the picture itself. If the second round fails the same way, the loop ends in the 503
    // below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string problem;
        if (auto entry = pictures->Load(key, problem)) return answer(*entry);
        if (!problem.empty()) Log("picture " + id + ": " + problem);
        // True makes this request the maker of the picture, and from then on it owes the cache a
        // Finish.
        if (!pictures->Begin(key)) {
            // Another request is scaling the same: its picture is this one's too.
            if (auto entry = pictures->Await(key, kPictureWait)) return answer(*entry);
            continue;
        }
        std::optional<PictureCache::Entry> made;
        std::optional<HttpReply> refusal;
        // Whatever happens, the requests waiting for this picture are told it is finished.
        struct Finisher {
            // Holds references, so the destructor sees what `made` has become by the end of the
            // scope: the picture, or nothing after a refusal, a full queue or an exception.
            PictureCache& cache;
            const std::string& key;
            std::optional<PictureCache::Entry>& made;
            ~Finisher() { cache.Finish(key, made); }
        };
        auto outcome = PictureQueue::Outcome::Busy;
        {
            Finisher finisher{*pictures, key, made};
            // The job reports through `made` and `refusal`, one of which is set on every path that
            // returns. The file is read inside the job, so a request still waiting for a place
            // holds no picture in memory.
            outcome = scaling->Run([&] {
                std::string bytes;
                std::string readError;
                if (!ReadSmallFile(file, static_cast<std::uintmax_t>(PictureScaler::kMaxStoredBytes), bytes, readError)) {
                    Log("picture " + file.string() + ": " + readError);
                    refusal = Error(500, "the stored picture cannot be read");
                    return;
                }
                auto scaled = PictureScaler::Scale(std::move(bytes), width, height);
                switch (scaled.outcome) {
                    case PictureScaler::Result::Outcome::Unchanged: made = PictureCache::Entry{true, {}}; return;
                    case PictureScaler::Result::Outcome::Scaled: made = PictureCache::Entry{false, std::move(scaled.bytes)}; return;
                    case PictureScaler::Result::Outcome::TooLarge:
                        refusal = Error(400, "the scaled picture would be larger than " +
                                                 std::to_string(PictureScaler::kMaxOutputSide) + " pixels");
                        return;
                    case PictureScaler::Result::Outcome::Damaged: break;
                }
                // Only the Damaged case gets here; the others have returned.
                Log("picture " + id + ": " + scaled.error);
                refusal = Error(500, "the stored picture is damaged");
            });
            // Kept before the waiting requests are told, so that none comes too late for both.
            std::string storeError;
            // Failing to store costs only the cached copy: this request and those waiting still
            // get the picture from `made`.
            if (made && !pictures->Store(key, *made, storeError)) Log("picture " + id + " not cached: " + storeError);
        }
        // The job did not run to its end, so neither `made` nor `refusal` can be relied on; trying
        // again at once would only add to the load.
        if (outcome != PictureQueue::Outcome::Done) break;
        if (refusal) return std::move(*refusal);
        // Moving is possible only out here: the scope above has closed, so Finish has already read
        // `made`.
        if (made) return answer(std::move(*made));
    }
    Log("picture " + id + " refused: every scaling place is taken");
    HttpReply busy = Error(503, "the server is busy scaling pictures; try again shortly");
    busy.headers.emplace_back("Retry-After", "5");
    return busy;
}

HttpReply MuseumServer::Tile(const HttpRequest& request) {
    eng::TileId tile;
    // The path is judged before asking whether there are tiles, so a malformed number gives 400
    // even on a server without a tile file.
    switch (ParseTilePath(request.path, tile)) {
        case 0: break;
        case 400: return Error(400, "a tile is /tiles/Z/X/Y.png with 0 <= Z <= 22 and X, Y below 2^Z, digits only");
        default: return Error(404, "unknown path");
    }
    if (!tiles) return Error(404, "this server has no map tiles");
    // A missing tile is an ordinary 404 and is not logged; a tile too large or unreadable is
    // logged with its detail, and the client gets a general 500.
    auto found = tiles->Find(tile);
    switch (found.outcome) {
        case MapTileStore::Lookup::Outcome::Found: break;
        case MapTileStore::Lookup::Outcome::Missing: return Error(404, "no such tile");
        case MapTileStore::Lookup::Outcome::TooLarge:
            Log("tile " + tile.Path() + " refused: " + found.detail);
            return Error(500, "the stored tile is too large");
        case MapTileStore::Lookup::Outcome::Failed:
            Log("tile " + tile.Path() + ": " + found.detail);
            return Error(500, "the stored tile cannot be read");
    }
    HttpReply reply;
    reply.contentType = "image/png";
    reply.body = std::move(found.bytes);
    // Tiles change only when the operator replaces the file: a day in the phone's cache is safe.
    reply.headers.emplace_back("Cache-Control", "public, max-age=86400");
    return reply;
}

// Reads the file anew for each request, so an edit shows in the next answer without a restart. A
// missing, unreadable or too large file gives 503; one that is no JSON object gives 500.
HttpReply MuseumServer::RemoteConfig() {
    std::filesystem::path file = std::filesystem::path(options.dataDir) / "remote-config.json";
    std::string text;
    std::string error;
    if (!ReadSmallFile(file, kMaxRemoteConfigBytes, text, error)) {
        Log("remote configuration " + file.string() + ": " + error);
        return Error(503, "the server has no remote configuration");
    }
    eng::JsonError jsonError;
    auto config = eng::JsonReader::ParseOrdered(
        text, {.maxBytes = static_cast<std::size_t>(kMaxRemoteConfigBytes), .maxDepth = kMaxJsonDepth}, jsonError);
    if (!config || !config->is_object()) {
        Log("remote configuration " + file.string() + " is not a JSON object");
        return Error(500, "the remote configuration is damaged");
    }
    // Done on the parsed values, not on the file's text, so a quote or backslash in a value is
    // escaped when the answer is written and cannot break the JSON.
    Substitute(*config, {{"${cloud}", BaseUrl()}, {"${local}", options.localAddress}, {"${api_key}", apiKey}});
    nlohmann::ordered_json answer;
    answer["status"] = "success";
    answer["config"] = std::move(*config);
    HttpReply reply;
    reply.body = eng::JsonText(answer);
    return reply;
}

// Lets a test set, list and clear fault hooks and read or clear the recorded requests. Handle
// comes here only when test hooks are on.
HttpReply MuseumServer::TestControl(const HttpRequest& request) {
    const std::string& method = request.method;
    HttpReply reply;
    if (request.path == "/_test/hooks") {
        if (method == "GET") {
            reply.body = eng::JsonText(hooks.List());
        } else if (method == "POST") {
            eng::JsonError jsonError;
            auto json = eng::JsonReader::Parse(request.body, kBodyLimits, jsonError);
            // Filled in before it is known whether parsing failed; when the JSON did parse, a
            // refusal by ParseList puts its own reason here.
            std::string error = JsonRefusal(jsonError);
            auto list = json ? FaultHook::ParseList(*json, error) : std::nullopt;
            if (!list) return Error(400, error);
            // Taken before the move, after which the list's size can no longer be relied on.
            std::size_t added = list->size();
            hooks.Add(std::move(*list));
            reply.body = eng::JsonText(nlohmann::json{{"added", added}});
        } else if (method == "DELETE") {
            hooks.Clear();
            reply.body = eng::JsonText(nlohmann::json{{"cleared", true}});
        } else {
            return Error(405, method + " is not allowed here");
        }
        return reply;
    }
    // Clearing the record leaves the hooks in place, and clearing the hooks leaves the record.
    if (request.path == "/_test/requests") {
        if (method == "GET") {
            reply.body = eng::JsonText(hooks.Requests());
        } else if (method == "DELETE") {
            hooks.ClearRequests();
            reply.body = eng::JsonText(nlohmann::json{{"cleared", true}});
        } else {
            return Error(405, method + " is not allowed here");
        }
        return reply;
    }
    return Error(404, "unknown test control path");
}

}  // namespace museum
