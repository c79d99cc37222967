#pragma once
// The server's SQLite database: the document collections, and what clients send to be kept
// (analytics events, experience triggers).
//
// Documents are written only by Import (the "import" subcommand); the serving program reads
// them and writes nothing but events and triggers. Each document keeps the exact text and key
// order of its source file, and documents keep their file order ("seq"), because clients sort
// stably and let later duplicates win.
//
// Reads use a small pool of connections, one per serving thread at a time; writes share one
// connection behind a mutex. The database is in WAL mode, so an import while the server runs
// never blocks a read.
//
// Every import, from this process or another, raises a generation number in the database. A
// collection is read and parsed once per generation and then shared by the requests, which cost
// one small query each instead of parsing every document again.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/JsonReader.h"

struct sqlite3;
struct sqlite3_stmt;

namespace museum {

struct StoredDocument {
    std::string text;       // as imported: the source's key order
    nlohmann::json parsed;  // for matching filters
};
using StoredCollection = std::vector<StoredDocument>;

struct StoredEvent {
    std::string name;
    std::string paramsJson;  // compact JSON object
    std::string clientTime;  // may be empty
};

class DocumentStore {
public:
    // A stored document as an import takes it and as it is read back; an import file holds an
    // array of them, one level more.
    static constexpr eng::JsonLimits kDocumentLimits{.maxBytes = 16u * 1024u * 1024u, .maxDepth = 32};

    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // Opens (and with `create`, creates) the database and its tables.
    static std::unique_ptr<DocumentStore> Open(const std::filesystem::path& file, bool create,
                                               std::string& error);

    struct ImportedCollection {
        std::string name;
        std::size_t documents = 0;
    };
    // Replaces each named collection with the array in its file (collection = file stem).
    // All files or none: on any error nothing in the database changes.
    std::optional<std::vector<ImportedCollection>> Import(const std::vector<std::filesystem::path>& files,
                                                          std::string& error);

    // The documents of `collection` in stored order. An unknown collection gives an empty list;
    // null (with `error`) when the database cannot be read.
    std::shared_ptr<const StoredCollection> Documents(const std::string& collection, std::string& error);
    std::size_t DocumentCount();

    bool AddEvents(const std::vector<StoredEvent>& events, std::string& error);
    std::size_t EventCount();
    bool AddTrigger(const std::string& name, std::string& error);

    // Rows for the "events" and "triggers" subcommands, oldest first, as JSON objects.
    std::vector<nlohmann::ordered_json> Events(const std::string& nameFilter);
    std::vector<nlohmann::ordered_json> Triggers();

private:
    struct Connection;
    class Lease;

    explicit DocumentStore(std::filesystem::path file);
    std::unique_ptr<Connection> OpenConnection(bool readOnly, std::string& error);
    Lease AcquireReader(std::string& error);
    void ReleaseReader(std::unique_ptr<Connection> connection);

    std::filesystem::path file;
    std::mutex writeMutex;
    std::unique_ptr<Connection> writer;
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Connection>> idleReaders;

    struct CachedCollection {
        long long generation = -1;
        std::shared_ptr<const StoredCollection> documents;
    };
    std::mutex cacheMutex;
    std::map<std::string, CachedCollection, std::less<>> cache;  // collections that hold documents
};

}  // namespace museum
