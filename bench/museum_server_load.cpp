// Load on the reference museum server: many phones starting at once, then the same while a
// thousand slow clients hold connections.
//
// Starts the real museum-server (local role, demo documents, an Api-Key) on a free loopback port
// and runs 200 concurrent clients for 20 seconds. Each client plays what a phone does at start,
// over and over, on a fresh keep-alive connection per start: HEAD of the catalog, GET of the
// catalog, and the finds of the content database (the translations for both locales, QR content,
// places, categories, face filters). Then, on the same server, the same load again while 1,000
// slow clients (from 127.0.0.2 and up) hold connections: half of them idle, half sending a header
// line a second, each opened again when the server closes it. Reported for both phases: requests
// per second, p50/p99/max latency in milliseconds, errors (transport failures or a status other
// than 200), and the ratios of the second phase to the first.
//
// BM_PostgresLoad runs the first phase on PostgreSQL (a throwaway cluster) beside SQLite, then on
// two servers sharing that PostgreSQL database, and reports the ratios (see there).
//
//   cmake --preset release && cmake --build --preset release --target bench_museum_server_load
//   build/release/bench/bench_museum_server_load
// MUSEUM_LOAD_CLIENTS, MUSEUM_LOAD_SECONDS, MUSEUM_LOAD_SLOW_CLIENTS and MUSEUM_LOAD_SERVER_THREADS change
// the defaults; MUSEUM_SERVER_BIN and GUIDE_SOURCE_DIR point at another server binary or source tree.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "BuildPaths.h"
#include "host/common/PostgresCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kKey = "load-test-key";

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

fs::path SourceDir() {
    if (const char* dir = std::getenv("GUIDE_SOURCE_DIR")) return dir;
    return build_paths::kSourceDir;
}

std::string ServerBinary() {
    if (const char* bin = std::getenv("MUSEUM_SERVER_BIN")) return bin;
    return build_paths::kMuseumServer;
}

// How one server process of the run is started.
struct ServerSetup {
    std::string name = "server";  // its folder under the scratch folder: port file and log
    std::string db;               // empty: a SQLite file in its folder
    bool import = true;           // import the demo documents at start
    std::string cpus;             // a CPU list for taskset ("2,3"); empty: any
    std::vector<std::string> extraArgs;
};

// The server process for the run, stopped with the object.
class Server {
public:
    Server(const fs::path& scratch, const ServerSetup& setup) {
        const fs::path folder = scratch / setup.name;
        fs::create_directories(folder);
        fs::path portFile = folder / "port";
        std::vector<std::string> args;
        if (!setup.cpus.empty()) args = {"/usr/bin/taskset", "-c", setup.cpus};
        args.insert(args.end(), {ServerBinary(), "serve", "--role", "local", "--port", "0", "--port-file",
                                 portFile.string(), "--db",
                                 setup.db.empty() ? (folder / "load.db").string() : setup.db, "--data",
                                 scratch.string(), "--quiet"});
        if (setup.import) args.insert(args.end(), {"--import-dir", (SourceDir() / "demo" / "db").string()});
        if (const char* threads = std::getenv("MUSEUM_LOAD_SERVER_THREADS")) {
            args.insert(args.end(), {"--threads", threads});
        }
        args.insert(args.end(), setup.extraArgs.begin(), setup.extraArgs.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore;
        for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
        envStore.push_back(std::string("MUSEUM_SERVER_API_KEY=") + kKey);
        std::vector<char*> envp;
        for (auto& entry : envStore) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string log = (folder / "server.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (pid > 0 && port == 0 && Clock::now() < deadline) {
            std::ifstream in(portFile);
            if (!(in >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Server() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    int Port() const { return port; }

private:
    pid_t pid = -1;
    int port = 0;
};

// The one place the benchmark starts a server: the local role on the demo documents. Null when it
// did not start.
std::unique_ptr<Server> StartServer(const fs::path& scratch, const ServerSetup& setup = {}) {
    auto server = std::make_unique<Server>(scratch, setup);
    if (server->Port() == 0) return nullptr;
    return server;
}

// Clients that hold connections and take no answers: idle ones that send nothing, slow ones that
// send a request line and then a header line a second. One the server closes is opened again.
class SlowClients {
public:
    SlowClients(int serverPort, int count) : port(serverPort) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        sockets.assign(static_cast<std::size_t>(count), -1);
        for (std::size_t i = 0; i < sockets.size(); ++i) Open(i);
        for (int fd : sockets) heldAtStart += fd >= 0;
        holder = std::thread([this] { Hold(); });
    }
    ~SlowClients() {
        done = true;
        holder.join();
        for (int fd : sockets) {
            if (fd >= 0) ::close(fd);
        }
    }
    long Reopened() const { return reopened; }
    long HeldAtStart() const { return heldAtStart; }

private:
    bool Slow(std::size_t i) const { return i % 2 == 1; }

    void Open(std::size_t i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000002u + static_cast<uint32_t>(i % 8));  // 127.0.0.2 to .9
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(0x7F000001u);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd >= 0) ::close(fd);
            sockets[i] = -1;
            return;
        }
        sockets[i] = fd;
        if (Slow(i)) Send(i, "GET /Android/catalog_muzeum.json HTTP/1.1\r\nHost: museum\r\n");
    }

    void Send(std::size_t i, const std::string& text) {
        if (::send(sockets[i], text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) Close(i);
    }

    void Close(std::size_t i) {
        ::close(sockets[i]);
        sockets[i] = -1;
    }

    void Hold() {
        for (int second = 0; !done; ++second) {
            for (std::size_t i = 0; i < sockets.size(); ++i) {
                if (sockets[i] >= 0) {
                    pollfd state{sockets[i], POLLIN, 0};
                    if (::poll(&state, 1, 0) > 0) Close(i);  // closed (or answered) by the server
                }
                if (sockets[i] < 0) {
                    Open(i);
                    ++reopened;
                } else if (Slow(i)) {
                    Send(i, "X-Slow-" + std::to_string(second) + ": 1\r\n");
                }
            }
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    int port;
    std::vector<int> sockets;
    std::atomic<bool> done{false};
    std::atomic<long> reopened{0};
    long heldAtStart = 0;
    std::thread holder;
};

struct ClientResult {
    std::vector<float> latenciesMs;
    long errors = 0;
};

void PhoneStarts(int port, Clock::time_point end, ClientResult& result) {
    const httplib::Headers keyHeader = {{"Api-Key", kKey}};
    const char* const finds[] = {
        R"({"collection":"localizations","filter":{"language":"cs"}})",
        R"({"collection":"localizations","filter":{"language":"en"}})",
        R"({"collection":"qr_content","filter":{}})",
        R"({"collection":"poi_content","filter":{}})",
        R"({"collection":"poi_categories","filter":{}})",
        R"({"collection":"face_filters","filter":{}})",
    };
    auto timed = [&](auto&& request) {
        auto start = Clock::now();
        httplib::Result answer = request();
        result.latenciesMs.push_back(std::chrono::duration<float, std::milli>(Clock::now() - start).count());
        if (!answer || answer->status != 200) ++result.errors;
    };
    while (Clock::now() < end) {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);  // as curl does by default
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        timed([&] { return client.Head("/Android/catalog_muzeum.json"); });
        timed([&] { return client.Get("/Android/catalog_muzeum.json"); });
        for (const char* body : finds) {
            timed([&] { return client.Post("/find", keyHeader, body, "application/json"); });
        }
    }
}

struct PhaseFigures {
    double requests = 0;
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    double errors = 0;
};

// `clients` phones for `seconds`, spread in turn over the servers on `ports`.
PhaseFigures RunPhase(const std::vector<int>& ports, int clients, int seconds) {
    std::vector<ClientResult> results(static_cast<std::size_t>(clients));
    auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back(PhoneStarts, ports[static_cast<std::size_t>(i) % ports.size()], end,
                             std::ref(results[static_cast<std::size_t>(i)]));
    }
    for (auto& thread : threads) thread.join();
    const double elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> all;
    long errors = 0;
    for (auto& r : results) {
        all.insert(all.end(), r.latenciesMs.begin(), r.latenciesMs.end());
        errors += r.errors;
    }
    std::sort(all.begin(), all.end());
    auto percentile = [&](double p) {
        return all.empty() ? 0.0 : static_cast<double>(all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))]);
    };
    PhaseFigures figures;
    figures.requests = static_cast<double>(all.size());
    figures.perSecond = static_cast<double>(all.size()) / elapsedSeconds;
    figures.p50 = percentile(0.50);
    figures.p99 = percentile(0.99);
    figures.max = all.empty() ? 0.0 : static_cast<double>(all.back());
    figures.errors = static_cast<double>(errors);
    return figures;
}

void Report(benchmark::State& state, const std::string& prefix, const PhaseFigures& figures) {
    state.counters[prefix + "requests"] = figures.requests;
    state.counters[prefix + "req_per_s"] = figures.perSecond;
    state.counters[prefix + "p50_ms"] = figures.p50;
    state.counters[prefix + "p99_ms"] = figures.p99;
    state.counters[prefix + "max_ms"] = figures.max;
    state.counters[prefix + "errors"] = figures.errors;
}

// The served folder of a run: a catalog of realistic size, a few hundred assets.
fs::path MakeScratch() {
    fs::path scratch = fs::temp_directory_path() / ("museum-load-" + std::to_string(getpid()));
    fs::create_directories(scratch / "local" / "Android");
    std::ofstream catalog(scratch / "local" / "Android" / "catalog_muzeum.json");
    catalog << R"({"format":1,"bundles":[],"assets":[)";
    for (int i = 0; i < 300; ++i) {
        catalog << (i ? "," : "") << R"({"key":"asset_)" << i << R"(","type":"ContentInfo","bundle":"ar_main.bundle"})";
    }
    catalog << "]}";
    return scratch;
}

void BM_PhoneStartLoad(benchmark::State& state) {
    const int clients = EnvInt("MUSEUM_LOAD_CLIENTS", 200);
    const int seconds = EnvInt("MUSEUM_LOAD_SECONDS", 20);
    const int slowClients = EnvInt("MUSEUM_LOAD_SLOW_CLIENTS", 1000);
    const fs::path scratch = MakeScratch();
    auto server = StartServer(scratch);
    if (!server) {
        state.SkipWithError("museum-server did not start");
        fs::remove_all(scratch);
        return;
    }
    PhaseFigures plain;
    PhaseFigures slow;
    long reopened = 0;
    long held = 0;
    for (auto _ : state) {
        plain = RunPhase({server->Port()}, clients, seconds);
        SlowClients holders(server->Port(), slowClients);
        held = holders.HeldAtStart();
        slow = RunPhase({server->Port()}, clients, seconds);
        reopened = holders.Reopened();
    }
    state.counters["clients"] = clients;
    Report(state, "", plain);
    state.counters["slow_clients"] = slowClients;
    state.counters["slow_held_at_start"] = static_cast<double>(held);
    state.counters["slow_reopened"] = static_cast<double>(reopened);
    Report(state, "slow_", slow);
    state.counters["ratio_req_per_s"] = plain.perSecond > 0 ? slow.perSecond / plain.perSecond : 0;
    state.counters["ratio_p99"] = plain.p99 > 0 ? slow.p99 / plain.p99 : 0;
    fs::remove_all(scratch);
}

BENCHMARK(BM_PhoneStartLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same phone-start load on PostgreSQL beside SQLite, then two servers on one PostgreSQL
// database against one. A museum group's servers run on machines of their own: here each server
// is held to its own MUSEUM_LOAD_SERVER_CPUS cores (default 2) with taskset, so that the second
// server adds what a second machine would; the database and the clients run on the other cores.
void BM_PostgresLoad(benchmark::State& state) {
    const int clients = EnvInt("MUSEUM_LOAD_CLIENTS", 200);
    const int seconds = EnvInt("MUSEUM_LOAD_SECONDS", 20);
    const int serverCpus = EnvInt("MUSEUM_LOAD_SERVER_CPUS", 2);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (cores < static_cast<unsigned>(2 * serverCpus + 2)) {
        state.SkipWithError("too few cores to give two servers their own");
        return;
    }
    // The last cores for the servers, away from the first ones other work is usually pinned to.
    auto cpuList = [&](int index) {
        std::string list;
        const int first = static_cast<int>(cores) - (index + 1) * serverCpus;
        for (int c = first; c < first + serverCpus; ++c) {
            if (!list.empty()) list += ',';
            list += std::to_string(c);
        }
        return list;
    };
    const fs::path scratch = MakeScratch();
    hostcommon::PostgresCluster cluster;
    std::string error;
    std::string database;
    if (!cluster.Start(error) || (database = cluster.CreateDatabase(error)).empty()) {
        state.SkipWithError(("the PostgreSQL cluster did not start: " + error).c_str());
        fs::remove_all(scratch);
        return;
    }
    const std::string url = cluster.Url(database);
    PhaseFigures sqlite;
    PhaseFigures postgres;
    PhaseFigures two;
    for (auto _ : state) {
        {
            auto server = StartServer(scratch, {.name = "sqlite", .cpus = cpuList(0)});
            if (!server) {
                state.SkipWithError("museum-server on SQLite did not start");
                break;
            }
            sqlite = RunPhase({server->Port()}, clients, seconds);
        }
        auto first = StartServer(scratch, {.name = "pg1", .db = url, .cpus = cpuList(0)});
        auto second = StartServer(scratch, {.name = "pg2", .db = url, .import = false, .cpus = cpuList(1)});
        if (!first || !second) {
            state.SkipWithError("museum-server on PostgreSQL did not start");
            break;
        }
        postgres = RunPhase({first->Port()}, clients, seconds);
        two = RunPhase({first->Port(), second->Port()}, clients, seconds);
    }
    state.counters["clients"] = clients;
    state.counters["server_cpus"] = serverCpus;
    Report(state, "sqlite_", sqlite);
    Report(state, "pg_", postgres);
    Report(state, "pg2_", two);
    state.counters["ratio_pg_to_sqlite"] = sqlite.perSecond > 0 ? postgres.perSecond / sqlite.perSecond : 0;
    state.counters["ratio_two_to_one"] = postgres.perSecond > 0 ? two.perSecond / postgres.perSecond : 0;
    fs::remove_all(scratch);
}

BENCHMARK(BM_PostgresLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
