// museum-server: the reference museum server. See ServerOptions.cpp for the command line and
// the README's "The reference museum server" for how to run it with the demo data.

#include "engine/core/JsonReader.h"
#include "host/museum-server/ApiKeyCheck.h"
#include "host/museum-server/DocumentStore.h"
#include "host/museum-server/MapTileStore.h"
#include "host/museum-server/MuseumServer.h"
#include "host/museum-server/ServerOptions.h"
#include "host/museum-server/TestCertificate.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

using museum::ServerOptions;

int Fail(const std::string& message) {
    std::cerr << "museum-server: " << message << std::endl;
    return 1;
}

std::vector<std::filesystem::path> JsonFilesIn(const std::string& folder, std::string& error) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".json" && entry.is_regular_file()) files.push_back(entry.path());
    }
    if (ec) error = "cannot list " + folder + ": " + ec.message();
    std::sort(files.begin(), files.end());
    return files;
}

bool Import(museum::DocumentStore& store, const std::vector<std::filesystem::path>& files, bool quiet = false) {
    std::string error;
    auto imported = store.Import(files, error);
    if (!imported) {
        std::cerr << "museum-server: import failed, nothing changed: " << error << std::endl;
        return false;
    }
    if (quiet) return true;
    for (const auto& collection : *imported) {
        std::cout << "imported " << collection.name << ": " << collection.documents << " documents" << std::endl;
    }
    return true;
}

// A database file an import is about to create: when the import fails, the file (and SQLite's
// files beside it) goes again, so that a failed first import leaves no empty database that a
// later serve would take for a real one.
class NewDatabaseFiles {
public:
    explicit NewDatabaseFiles(const std::string& dbFile) : file(dbFile) {
        std::error_code ec;
        fresh = file.find("://") == std::string::npos && !std::filesystem::exists(file, ec);
    }
    void RemoveIfNew() const {
        if (!fresh) return;
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file + suffix, ec);
    }

private:
    std::string file;
    bool fresh = false;
};

int Serve(const ServerOptions& options) {
    std::string error;
    auto key = museum::ApiKeyCheck::Load(options.apiKeyFile, ServerOptions::kApiKeyEnv, error);
    if (!key) return Fail(error);
    const NewDatabaseFiles created(options.dbFile);
    auto store = museum::DocumentStore::Open(options.dbFile, /*create=*/!options.importDir.empty(), error);
    if (!store) {
        created.RemoveIfNew();
        return Fail(error);
    }
    if (!options.importDir.empty()) {
        auto files = JsonFilesIn(options.importDir, error);
        const bool imported = error.empty() && Import(*store, files, options.quiet);
        if (!imported) {
            store.reset();
            created.RemoveIfNew();
            return error.empty() ? 1 : Fail(error);
        }
    }

    // Signals are taken by one thread with sigwait; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<museum::MapTileStore> tiles;
    if (!options.tilesFile.empty()) {
        tiles = museum::MapTileStore::Open(options.tilesFile, error);
        if (!tiles) return Fail(error);
    }
    museum::MuseumServer server(options, *store, std::move(*key), std::move(tiles));
    if (!server.Start(error)) return Fail(error);
    std::thread signalWaiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    bool ok = server.Run();
    // Wake the signal thread if serving ended by itself.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    if (!options.quiet) std::cout << "[museum-server] stopped" << std::endl;
    return ok ? 0 : 1;
}

// The rows, one JSON object a line; none: a word on stderr, so that a pipe gets nothing.
int PrintRows(const std::vector<nlohmann::ordered_json>& rows, const std::string& none) {
    if (rows.empty()) {
        std::cerr << "museum-server: " << none << std::endl;
        return 0;
    }
    for (const auto& row : rows) {
        std::cout << eng::JsonText(row) << "\n";
    }
    std::cout.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Nothing to go on: the usage, as for any command line that cannot be served.
    if (args.empty()) {
        std::cerr << museum::ServerUsage();
        return 1;
    }
    std::string error;
    auto options = museum::ParseServerOptions(args, error);
    if (!options) return Fail(error + "\n\n" + museum::ServerUsage());

    switch (options->command) {
        case ServerOptions::Command::Help:
            std::cout << museum::ServerUsage();
            return 0;
        case ServerOptions::Command::Serve:
            return Serve(*options);
        case ServerOptions::Command::Import: {
            const NewDatabaseFiles created(options->dbFile);
            auto store = museum::DocumentStore::Open(options->dbFile, /*create=*/true, error);
            if (!store) {
                created.RemoveIfNew();
                return Fail(error);
            }
            std::vector<std::filesystem::path> files(options->inputs.begin(), options->inputs.end());
            if (Import(*store, files)) return 0;
            store.reset();
            created.RemoveIfNew();
            return 1;
        }
        case ServerOptions::Command::Events:
        case ServerOptions::Command::Triggers: {
            auto store = museum::DocumentStore::Open(options->dbFile, /*create=*/false, error);
            if (!store) return Fail(error);
            if (options->command == ServerOptions::Command::Triggers)
                return PrintRows(store->Triggers(), "no experience triggers in " + options->dbFile);
            return PrintRows(store->Events(options->eventName),
                             options->eventName.empty()
                                 ? "no analytics events in " + options->dbFile
                                 : "no analytics events named \"" + options->eventName + "\" in " + options->dbFile);
        }
        case ServerOptions::Command::MakeCert:
            if (!museum::TestCertificate::Write(options->outDir, options->inputs, error)) return Fail(error);
            std::cout << "wrote " << options->outDir << "/cert.pem and " << options->outDir << "/key.pem" << std::endl;
            return 0;
    }
    return 1;
}
