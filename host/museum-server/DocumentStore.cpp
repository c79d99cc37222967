/*
 * Holds what the two database backends share: choosing one by location, building result rows,
 * caching parsed collections and checking import files. The backends supply the storage steps,
 * ReadGeneration, ReadCollection and WriteImport, and this code calls them around its own work.
 * Documents returns the cached copy of a collection as long as the generation number has not
 * changed, and reads and parses it anew otherwise. The cache is shared between threads and guarded
 * by cacheMutex.
 */
#include "host/museum-server/DocumentStore.h"

#include "host/museum-server/DocumentQuery.h"
#include "host/museum-server/PostgresDocumentStore.h"
#include "host/museum-server/SqliteDocumentStore.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <set>

namespace museum {

namespace {
constexpr std::uintmax_t kMaxImportFileBytes = DocumentStore::kDocumentLimits.maxBytes;
// What the server keeps of an event's parameters: one object of at most 64 plain values.
constexpr eng::JsonLimits kStoredParamsLimits{.maxBytes = 1024 * 1024, .maxDepth = 8};

// The size is checked before the buffer is allocated, so a huge file costs no memory. The stream
// needs no check of its own after opening, since a read on one that failed to open fails too. A
// file that shrank after its size was taken also ends as "cannot read".
bool ReadImportFile(const std::filesystem::path& path, std::string& text, std::string& error) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path.string() + ": cannot read (" + ec.message() + ")";
        return false;
    }
    if (size > kMaxImportFileBytes) {
        error = path.string() + ": larger than 16 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
        error = path.string() + ": cannot read";
        return false;
    }
    return true;
}
}  // namespace

DocumentStore::~DocumentStore() = default;

bool DocumentStore::IsPostgresUrl(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// Whatever does not begin with a Postgres scheme is taken as a SQLite location. `create` matters
// only there.
std::unique_ptr<DocumentStore> DocumentStore::Open(const std::string& location, bool create, std::string& error) {
    if (IsPostgresUrl(location)) return PostgresDocumentStore::Open(location, error);
    return SqliteDocumentStore::Open(location, create, error);
}

// Seconds and milliseconds come from the same reading of the clock, so they belong together. Every
// part has a fixed width (7 ms is written as .007), which makes the order of the texts the order
// of the times.
std::string DocumentStore::NowUtc() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

nlohmann::ordered_json DocumentStore::EventRow(long long id, std::string received,
                                               const std::optional<std::string>& clientTime, std::string name,
                                               const std::string& paramsJson) {
    nlohmann::ordered_json row;
    row["id"] = id;
    row["received"] = std::move(received);
    // Without a client time the member is left out rather than written as null.
    if (clientTime) row["time"] = *clientTime;
    row["name"] = std::move(name);
    eng::JsonError jsonError;
    auto params = eng::JsonReader::ParseOrdered(paramsJson, kStoredParamsLimits, jsonError);
    // Stored parameters that no longer parse do not fail the row; a discarded value takes their
    // place.
    if (!params) params = nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    row["params"] = std::move(*params);
    return row;
}

nlohmann::ordered_json DocumentStore::TriggerRow(long long id, std::string received, std::string name) {
    nlohmann::ordered_json row;
    row["id"] = id;
    row["received"] = std::move(received);
    row["name"] = std::move(name);
    return row;
}

// Returns a shared, read-only snapshot, which stays valid for its holder when the cache entry is
// replaced. Null means that the store could not be read, while a collection without documents
// gives an empty list.
std::shared_ptr<const StoredCollection> DocumentStore::Documents(const std::string& collection, std::string& error) {
    static const auto kEmpty = std::make_shared<const StoredCollection>();
    auto generation = ReadGeneration(error);
    if (!generation) return nullptr;
    {
        // The lock covers only the lookup. Reading and parsing happen without it, so a slow
        // collection does not hold up the others, at the price that two threads may load the same
        // one at once.
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(collection);
        if (it != cache.end() && it->second.generation == *generation) return it->second.documents;
    }
    auto texts = ReadCollection(collection, error);
    if (!texts) return nullptr;
    auto documents = std::make_shared<StoredCollection>();
    documents->reserve(texts->bodies.size());
    for (auto& text : texts->bodies) {
        // A document that no longer reads matches no filter.
        eng::JsonError jsonError;
        auto parsed = eng::JsonReader::Parse(text, kDocumentLimits, jsonError);
        if (!parsed) parsed = nlohmann::json(nlohmann::json::value_t::discarded);
        documents->push_back({std::move(text), std::move(*parsed)});
    }
    std::lock_guard lock(cacheMutex);
    // Empty results are not cached, so asking for names that do not exist does not make the cache
    // grow.
    if (documents->empty()) {
        cache.erase(collection);
        return kEmpty;
    }
    auto& entry = cache[collection];
    // Another thread may have stored a newer copy in the meantime. A reader that comes back late
    // with generation 5 must not replace an entry of generation 6; it still returns its own
    // documents.
    if (entry.generation <= texts->generation) entry = {texts->generation, documents};
    return documents;
}

// Every file is read and checked before WriteImport is called once for all of them, so a bad last
// file stops the import before anything is written.
std::optional<std::vector<DocumentStore::ImportedCollection>> DocumentStore::Import(
    const std::vector<std::filesystem::path>& files, std::string& error) {
    std::vector<ImportedTexts> parsed;
    std::set<std::string> seen;
    for (const auto& path : files) {
        std::string collection = path.stem().string();
        if (path.extension() != ".json" || !DocumentQuery::IsCollectionName(collection)) {
            error = path.string() + ": the file must be named <collection>.json (letters, digits, \"_\")";
            return std::nullopt;
        }
        // Files from different directories can have the same name, such as a/rooms.json and
        // b/rooms.json, and both would stand for the collection "rooms".
        if (!seen.insert(collection).second) {
            error = path.string() + ": collection \"" + collection + "\" is given twice";
            return std::nullopt;
        }
        std::string text;
        if (!ReadImportFile(path, text, error)) return std::nullopt;
        eng::JsonError jsonError;
        // The array around the documents takes one level of nesting itself, hence the extra 1. The
        // error below names the limit for a single document.
        auto read = eng::JsonReader::ParseOrdered(
            text, {.maxBytes = kDocumentLimits.maxBytes, .maxDepth = kDocumentLimits.maxDepth + 1}, jsonError);
        if (jsonError.kind == eng::JsonError::Kind::TooDeep) {
            error = path.string() + ": a document is nested deeper than " + std::to_string(kDocumentLimits.maxDepth) +
                    " levels";
            return std::nullopt;
        }
        if (!read) {
            error = path.string() + ": not valid JSON";
            return std::nullopt;
        }
        const nlohmann::ordered_json& json = *read;
        if (!json.is_array()) {
            error = path.string() + ": must hold a JSON array of documents";
            return std::nullopt;
        }
        if (json.size() > kMaxDocumentsPerCollection) {
            error = path.string() + ": more than 100000 documents";
            return std::nullopt;
        }
        ImportedTexts entry{collection, {}};
        for (std::size_t i = 0; i < json.size(); ++i) {
            if (!json[i].is_object()) {
                error = path.string() + ": document " + std::to_string(i) + " is not a JSON object";
                return std::nullopt;
            }
            // Writes the document on one line with its members in the file's order and non-ASCII
            // characters unescaped. The strict handler throws on invalid UTF-8 instead of
            // replacing it.
            entry.bodies.push_back(json[i].dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
        }
        parsed.push_back(std::move(entry));
    }
    if (!WriteImport(parsed, error)) return std::nullopt;
    std::vector<ImportedCollection> result;
    // The counts are reported only after the write succeeded, in the order the files were given.
    for (const auto& entry : parsed) result.push_back({entry.collection, entry.bodies.size()});
    return result;
}

}  // namespace museum
