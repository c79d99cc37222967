#pragma once
// The server's database: the document collections, and what clients send to be kept (analytics
// events, experience triggers). Two kinds: a SQLite file (SqliteDocumentStore, the embedded
// default) and a PostgreSQL database (PostgresDocumentStore), which several servers can share.
//
// Documents are written only by Import (the "import" subcommand, or "serve --import-dir"); the
// serving program reads them and writes nothing but events and triggers. Each document keeps the
// exact text and key order of its source file, and documents keep their file order ("seq"),
// because clients sort stably and let later duplicates win.
//
// Every import, from this process or another, raises a generation number in the database. A
// collection is read and parsed once per generation and then shared by the requests, which cost
// one small query each instead of parsing every document again. That cache is kept here, for
// both kinds; a store reads the generation and a collection's texts.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/JsonReader.h"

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
    static constexpr std::size_t kMaxDocumentsPerCollection = 100000;

    virtual ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // Opens (and with `create`, creates) the database and its tables: a PostgreSQL database for a
    // "postgresql://" or "postgres://" URL, else the SQLite file at that path.
    static std::unique_ptr<DocumentStore> Open(const std::string& location, bool create, std::string& error);
    static bool IsPostgresUrl(std::string_view location);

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
    virtual std::size_t DocumentCount() = 0;

    virtual bool AddEvents(const std::vector<StoredEvent>& events, std::string& error) = 0;
    virtual std::size_t EventCount() = 0;
    virtual bool AddTrigger(const std::string& name, std::string& error) = 0;

    // Rows for the "events" and "triggers" subcommands, oldest first, as JSON objects.
    virtual std::vector<nlohmann::ordered_json> Events(const std::string& nameFilter) = 0;
    virtual std::vector<nlohmann::ordered_json> Triggers() = 0;

protected:
    DocumentStore() = default;

    // An import's collections, read and checked: each document's compact text in file order.
    struct ImportedTexts {
        std::string collection;
        std::vector<std::string> bodies;
    };
    // Replaces the collections in one transaction and raises the generation.
    virtual bool WriteImport(const std::vector<ImportedTexts>& collections, std::string& error) = 0;
    // The generation now: 0 for a database that was never imported into.
    virtual std::optional<long long> ReadGeneration(std::string& error) = 0;
    struct CollectionTexts {
        long long generation = 0;
        std::vector<std::string> bodies;
    };
    // A collection's texts in stored order with the generation, from one snapshot, so that an
    // import in between cannot leave new documents cached under the old number.
    virtual std::optional<CollectionTexts> ReadCollection(const std::string& collection, std::string& error) = 0;

    // The row of the "events" subcommand; `clientTime` null when the phone sent none.
    static nlohmann::ordered_json EventRow(long long id, std::string received, const std::optional<std::string>& clientTime,
                                           std::string name, const std::string& paramsJson);
    // The row of the "triggers" subcommand.
    static nlohmann::ordered_json TriggerRow(long long id, std::string received, std::string name);
    // When a row is received, in UTC with milliseconds.
    static std::string NowUtc();

private:
    struct CachedCollection {
        long long generation = -1;
        std::shared_ptr<const StoredCollection> documents;
    };
    std::mutex cacheMutex;
    std::map<std::string, CachedCollection, std::less<>> cache;  // collections that hold documents
};

}  // namespace museum
