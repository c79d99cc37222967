#pragma once
// The command line of museum-server.

#include <optional>
#include <string>
#include <vector>

namespace museum {

enum class ServerRole { Local, Cloud };

struct ServerOptions {
    enum class Command { Serve, Import, Events, Triggers, MakeCert, Help };
    Command command = Command::Serve;

    // serve
    ServerRole role = ServerRole::Local;
    std::string bindAddress = "127.0.0.1";
    int port = -1;  // -1: the role's default (local 8080, cloud 8443); 0: any free port
    std::string portFile;
    std::string dbFile;
    std::string importDir;
    std::string dataDir = ".";
    std::string localRoot;  // default <data>/local
    std::string cdnRoot;    // default <data>/cdn
    std::string apiKeyFile;
    std::string tilesFile;  // an MBTiles file of png tiles for /tiles/
    std::string tlsCert;
    std::string tlsKey;
    bool plainHttp = false;
    std::string localAddress = "http://127.0.0.1:8080";
    // Worker threads for the routes (database, pictures, files); connections need none.
    int threads = 32;
    std::size_t maxEvents = 1000000;
    // Scaled pictures of the cloud role: where they are kept (default <db>.picture-cache), how many
    // MiB they may take, how many are scaled at once (0: half the cores, 1 to 4) and how many more
    // requests wait for a place.
    std::string pictureCacheDir;
    std::size_t pictureCacheMegabytes = 256;
    int scaleJobs = 0;
    int scaleQueue = 16;
    // Writes (/analytics, /trigger_experience) per client address: a minute's worth, and how many
    // may come at once. 0 a minute: no limit.
    int writeRate = 120;
    int writeBurst = 60;
    bool testHooks = false;
    std::string hooksFile;
    bool quiet = false;
    // Connections: caps and deadlines (seconds), see HttpServer.
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerClient = 256;
    std::size_t queueLimit = 1024;
    double headerTimeout = 10;
    double bodyTimeout = 30;
    double idleTimeout = 3;
    double writeTimeout = 30;

    // import: the files; make-cert: the host names
    std::vector<std::string> inputs;
    // events: only events of this name
    std::string eventName;
    // make-cert
    std::string outDir;

    int EffectivePort() const { return port >= 0 ? port : (role == ServerRole::Local ? 8080 : 8443); }
    bool UsesTls() const { return !tlsCert.empty(); }

    static constexpr const char* kApiKeyEnv = "MUSEUM_SERVER_API_KEY";
};

// Parses the arguments after the program name. On an error returns nothing and sets `error`.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error);
std::string ServerUsage();

}  // namespace museum
