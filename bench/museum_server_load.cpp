// Load on the reference museum server: many phones starting at once.
//
// Starts the real museum-server (local role, demo documents, an Api-Key) on a free loopback port
// and runs 200 concurrent clients for 20 seconds. Each client plays what a phone does at start,
// over and over, on a fresh keep-alive connection per start: HEAD of the catalog, GET of the
// catalog, and the finds of the content database (the translations for both locales, QR content,
// places, categories, face filters). Reported: requests per second, p50/p99/max latency in
// milliseconds, and errors (transport failures or a status other than 200).
//
//   cmake --preset release && cmake --build --preset release --target bench_museum_server_load
//   build/release/bench/bench_museum_server_load
// MUSEUM_LOAD_CLIENTS, MUSEUM_LOAD_SECONDS and MUSEUM_LOAD_SERVER_THREADS change the defaults; MUSEUM_SERVER_BIN and
// GUIDE_SOURCE_DIR point at another server binary or source tree.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "BuildPaths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The server process for the run, stopped with the object.
class Server {
public:
    explicit Server(const fs::path& scratch) {
        fs::path portFile = scratch / "port";
        std::vector<std::string> args = {ServerBinary(), "serve", "--role", "local", "--port", "0",
                                         "--port-file", portFile.string(), "--db", (scratch / "load.db").string(),
                                         "--import-dir", (SourceDir() / "demo" / "db").string(), "--data",
                                         scratch.string(), "--quiet"};
        if (const char* threads = std::getenv("MUSEUM_LOAD_SERVER_THREADS")) {
            args.insert(args.end(), {"--threads", threads});
        }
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
        std::string log = (scratch / "server.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        auto deadline = Clock::now() + std::chrono::seconds(30);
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

void BM_PhoneStartLoad(benchmark::State& state) {
    const int clients = EnvInt("MUSEUM_LOAD_CLIENTS", 200);
    const int seconds = EnvInt("MUSEUM_LOAD_SECONDS", 20);
    fs::path scratch = fs::temp_directory_path() / ("museum-load-" + std::to_string(getpid()));
    fs::create_directories(scratch / "local" / "Android");
    {
        // A catalog of realistic size: a few hundred assets.
        std::ofstream catalog(scratch / "local" / "Android" / "catalog_muzeum.json");
        catalog << R"({"format":1,"bundles":[],"assets":[)";
        for (int i = 0; i < 300; ++i) {
            catalog << (i ? "," : "") << R"({"key":"asset_)" << i << R"(","type":"ContentInfo","bundle":"ar_main.bundle"})";
        }
        catalog << "]}";
    }
    Server server(scratch);
    if (server.Port() == 0) {
        state.SkipWithError("museum-server did not start");
        fs::remove_all(scratch);
        return;
    }
    std::vector<ClientResult> results(static_cast<std::size_t>(clients));
    double elapsedSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto end = start + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i) {
            threads.emplace_back(PhoneStarts, server.Port(), end, std::ref(results[static_cast<std::size_t>(i)]));
        }
        for (auto& thread : threads) thread.join();
        elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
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
    state.counters["clients"] = clients;
    state.counters["requests"] = static_cast<double>(all.size());
    state.counters["req_per_s"] = static_cast<double>(all.size()) / elapsedSeconds;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = all.empty() ? 0.0 : static_cast<double>(all.back());
    state.counters["errors"] = static_cast<double>(errors);
    fs::remove_all(scratch);
}

BENCHMARK(BM_PhoneStartLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
