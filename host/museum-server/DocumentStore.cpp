#include "host/museum-server/DocumentStore.h"

#include "host/museum-server/DocumentQuery.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <set>

namespace museum {

namespace {
constexpr std::uintmax_t kMaxImportFileBytes = DocumentStore::kDocumentLimits.maxBytes;
// What the server keeps of an event's parameters: one object of at most 64 plain values.
constexpr eng::JsonLimits kStoredParamsLimits{.maxBytes = 1024 * 1024, .maxDepth = 8};
constexpr std::size_t kMaxDocumentsPerCollection = 100000;
constexpr int kBusyTimeoutMs = 5000;

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS documents (
    collection TEXT NOT NULL,
    seq INTEGER NOT NULL,
    body TEXT NOT NULL,
    PRIMARY KEY (collection, seq)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS import_generation (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS analytics_events (
    id INTEGER PRIMARY KEY,
    received_at TEXT NOT NULL,
    name TEXT NOT NULL,
    params TEXT NOT NULL,
    client_time TEXT
);
CREATE TABLE IF NOT EXISTS experience_triggers (
    id INTEGER PRIMARY KEY,
    received_at TEXT NOT NULL,
    name TEXT NOT NULL
);
)sql";

std::string NowUtc() {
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

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// A prepared statement that is reset and finalized with its scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement; }
    explicit operator bool() const { return statement != nullptr; }

private:
    sqlite3_stmt* statement = nullptr;
};

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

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

struct DocumentStore::Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* selectDocuments = nullptr;
    sqlite3_stmt* selectGeneration = nullptr;
    ~Connection() {
        sqlite3_finalize(selectDocuments);
        sqlite3_finalize(selectGeneration);
        sqlite3_close(db);
    }
};

// A reader borrowed from the pool and returned when the lease ends.
class DocumentStore::Lease {
public:
    Lease(DocumentStore* storeIn, std::unique_ptr<Connection> connectionIn)
        : store(storeIn), connection(std::move(connectionIn)) {}
    Lease(Lease&&) = default;
    ~Lease() {
        if (connection) store->ReleaseReader(std::move(connection));
    }
    Connection* operator->() const { return connection.get(); }
    explicit operator bool() const { return connection != nullptr; }

private:
    DocumentStore* store;
    std::unique_ptr<Connection> connection;
};

DocumentStore::DocumentStore(std::filesystem::path fileIn) : file(std::move(fileIn)) {}

DocumentStore::~DocumentStore() = default;

std::unique_ptr<DocumentStore::Connection> DocumentStore::OpenConnection(bool readOnly, std::string& error) {
    auto connection = std::make_unique<Connection>();
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &connection->db, flags, nullptr) != SQLITE_OK) {
        error = file.string() + ": " + (connection->db != nullptr ? sqlite3_errmsg(connection->db) : "cannot open");
        return nullptr;
    }
    sqlite3_busy_timeout(connection->db, kBusyTimeoutMs);
    if (readOnly) {
        const char* documents = "SELECT body FROM documents WHERE collection = ?1 ORDER BY seq";
        const char* generation = "SELECT value FROM import_generation WHERE id = 1";
        if (sqlite3_prepare_v2(connection->db, documents, -1, &connection->selectDocuments, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(connection->db, generation, -1, &connection->selectGeneration, nullptr) != SQLITE_OK) {
            error = file.string() + ": " + sqlite3_errmsg(connection->db);
            return nullptr;
        }
    }
    return connection;
}

std::unique_ptr<DocumentStore> DocumentStore::Open(const std::filesystem::path& file, bool create,
                                                   std::string& error) {
    std::error_code ec;
    if (!create && !std::filesystem::exists(file, ec)) {
        error = file.string() + " does not exist; create it with \"museum-server import --db " + file.string() +
                " FILE.json...\"";
        return nullptr;
    }
    std::unique_ptr<DocumentStore> store(new DocumentStore(file));
    auto writer = std::make_unique<Connection>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &writer->db, flags, nullptr) != SQLITE_OK) {
        error = file.string() + ": " + (writer->db != nullptr ? sqlite3_errmsg(writer->db) : "cannot open");
        return nullptr;
    }
    sqlite3_busy_timeout(writer->db, kBusyTimeoutMs);
    std::string sqlError;
    if (!Exec(writer->db, "PRAGMA journal_mode=WAL;", sqlError) || !Exec(writer->db, kSchema, sqlError)) {
        error = file.string() + ": " + sqlError;
        return nullptr;
    }
    store->writer = std::move(writer);
    return store;
}

DocumentStore::Lease DocumentStore::AcquireReader(std::string& error) {
    {
        std::lock_guard lock(poolMutex);
        if (!idleReaders.empty()) {
            auto connection = std::move(idleReaders.back());
            idleReaders.pop_back();
            return Lease(this, std::move(connection));
        }
    }
    return Lease(this, OpenConnection(/*readOnly=*/true, error));
}

void DocumentStore::ReleaseReader(std::unique_ptr<Connection> connection) {
    sqlite3_reset(connection->selectDocuments);
    sqlite3_clear_bindings(connection->selectDocuments);
    sqlite3_reset(connection->selectGeneration);
    if (!sqlite3_get_autocommit(connection->db)) {
        std::string ignored;
        Exec(connection->db, "ROLLBACK", ignored);
    }
    std::lock_guard lock(poolMutex);
    idleReaders.push_back(std::move(connection));
}

namespace {
// The generation of the documents: 0 for a database that was never imported into.
bool ReadGeneration(sqlite3_stmt* statement, long long& generation, std::string& error) {
    sqlite3_reset(statement);
    int rc = sqlite3_step(statement);
    generation = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error = sqlite3_errmsg(sqlite3_db_handle(statement));
        return false;
    }
    sqlite3_reset(statement);
    return true;
}
}  // namespace

std::shared_ptr<const StoredCollection> DocumentStore::Documents(const std::string& collection, std::string& error) {
    static const auto kEmpty = std::make_shared<const StoredCollection>();
    Lease reader = AcquireReader(error);
    if (!reader) return nullptr;
    long long generation = 0;
    if (!ReadGeneration(reader->selectGeneration, generation, error)) return nullptr;
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(collection);
        if (it != cache.end() && it->second.generation == generation) return it->second.documents;
    }
    // The generation and the documents from one snapshot, so that an import in between cannot
    // leave new documents cached under the old number.
    if (!Exec(reader->db, "BEGIN", error) || !ReadGeneration(reader->selectGeneration, generation, error)) return nullptr;
    auto documents = std::make_shared<StoredCollection>();
    sqlite3_stmt* statement = reader->selectDocuments;
    BindText(statement, 1, collection);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string text = ColumnText(statement, 0);
        // A document that no longer reads matches no filter.
        eng::JsonError jsonError;
        auto parsed = eng::JsonReader::Parse(text, kDocumentLimits, jsonError);
        if (!parsed) parsed = nlohmann::json(nlohmann::json::value_t::discarded);
        documents->push_back({std::move(text), std::move(*parsed)});
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(reader->db);
        return nullptr;
    }
    sqlite3_reset(statement);
    if (!Exec(reader->db, "COMMIT", error)) return nullptr;
    std::lock_guard lock(cacheMutex);
    if (documents->empty()) {
        cache.erase(collection);
        return kEmpty;
    }
    auto& entry = cache[collection];
    if (entry.generation <= generation) entry = {generation, documents};
    return documents;
}

std::size_t DocumentStore::DocumentCount() {
    std::lock_guard lock(writeMutex);
    Statement count(writer->db, "SELECT count(*) FROM documents");
    return count && sqlite3_step(count.get()) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0)) : 0;
}

std::optional<std::vector<DocumentStore::ImportedCollection>> DocumentStore::Import(
    const std::vector<std::filesystem::path>& files, std::string& error) {
    struct Parsed {
        std::string collection;
        std::vector<std::string> bodies;
    };
    std::vector<Parsed> parsed;
    std::set<std::string> seen;
    for (const auto& path : files) {
        std::string collection = path.stem().string();
        if (path.extension() != ".json" || !DocumentQuery::IsCollectionName(collection)) {
            error = path.string() + ": the file must be named <collection>.json (letters, digits, \"_\")";
            return std::nullopt;
        }
        if (!seen.insert(collection).second) {
            error = path.string() + ": collection \"" + collection + "\" is given twice";
            return std::nullopt;
        }
        std::string text;
        if (!ReadImportFile(path, text, error)) return std::nullopt;
        eng::JsonError jsonError;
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
        Parsed entry{collection, {}};
        for (std::size_t i = 0; i < json.size(); ++i) {
            if (!json[i].is_object()) {
                error = path.string() + ": document " + std::to_string(i) + " is not a JSON object";
                return std::nullopt;
            }
            entry.bodies.push_back(json[i].dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
        }
        parsed.push_back(std::move(entry));
    }

    std::lock_guard lock(writeMutex);
    std::string sqlError;
    if (!Exec(writer->db, "BEGIN IMMEDIATE", sqlError)) {
        error = sqlError;
        return std::nullopt;
    }
    auto rollback = [&](const std::string& message) {
        std::string ignored;
        Exec(writer->db, "ROLLBACK", ignored);
        error = message;
        return std::nullopt;
    };
    Statement remove(writer->db, "DELETE FROM documents WHERE collection = ?1");
    Statement insert(writer->db, "INSERT INTO documents (collection, seq, body) VALUES (?1, ?2, ?3)");
    if (!remove || !insert) return rollback(sqlite3_errmsg(writer->db));
    std::vector<ImportedCollection> result;
    for (const auto& entry : parsed) {
        BindText(remove.get(), 1, entry.collection);
        if (sqlite3_step(remove.get()) != SQLITE_DONE) return rollback(sqlite3_errmsg(writer->db));
        sqlite3_reset(remove.get());
        for (std::size_t seq = 0; seq < entry.bodies.size(); ++seq) {
            BindText(insert.get(), 1, entry.collection);
            sqlite3_bind_int64(insert.get(), 2, static_cast<sqlite3_int64>(seq));
            BindText(insert.get(), 3, entry.bodies[seq]);
            if (sqlite3_step(insert.get()) != SQLITE_DONE) return rollback(sqlite3_errmsg(writer->db));
            sqlite3_reset(insert.get());
        }
        result.push_back({entry.collection, entry.bodies.size()});
    }
    if (!Exec(writer->db,
              "INSERT INTO import_generation (id, value) VALUES (1, 1) "
              "ON CONFLICT (id) DO UPDATE SET value = value + 1",
              sqlError) ||
        !Exec(writer->db, "COMMIT", sqlError)) {
        return rollback(sqlError);
    }
    return result;
}

bool DocumentStore::AddEvents(const std::vector<StoredEvent>& events, std::string& error) {
    std::lock_guard lock(writeMutex);
    std::string sqlError;
    if (!Exec(writer->db, "BEGIN IMMEDIATE", sqlError)) {
        error = sqlError;
        return false;
    }
    Statement insert(writer->db,
                     "INSERT INTO analytics_events (received_at, name, params, client_time) VALUES (?1, ?2, ?3, ?4)");
    std::string receivedAt = NowUtc();
    bool ok = static_cast<bool>(insert);
    for (const auto& event : events) {
        if (!ok) break;
        BindText(insert.get(), 1, receivedAt);
        BindText(insert.get(), 2, event.name);
        BindText(insert.get(), 3, event.paramsJson);
        if (event.clientTime.empty()) {
            sqlite3_bind_null(insert.get(), 4);
        } else {
            BindText(insert.get(), 4, event.clientTime);
        }
        ok = sqlite3_step(insert.get()) == SQLITE_DONE;
        sqlite3_reset(insert.get());
    }
    if (!ok) {
        error = sqlite3_errmsg(writer->db);
        Exec(writer->db, "ROLLBACK", sqlError);
        return false;
    }
    if (!Exec(writer->db, "COMMIT", sqlError)) {
        error = sqlError;
        Exec(writer->db, "ROLLBACK", sqlError);
        return false;
    }
    return true;
}

std::size_t DocumentStore::EventCount() {
    std::lock_guard lock(writeMutex);
    Statement count(writer->db, "SELECT count(*) FROM analytics_events");
    return count && sqlite3_step(count.get()) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0)) : 0;
}

bool DocumentStore::AddTrigger(const std::string& name, std::string& error) {
    std::lock_guard lock(writeMutex);
    Statement insert(writer->db, "INSERT INTO experience_triggers (received_at, name) VALUES (?1, ?2)");
    if (!insert) {
        error = sqlite3_errmsg(writer->db);
        return false;
    }
    BindText(insert.get(), 1, NowUtc());
    BindText(insert.get(), 2, name);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        error = sqlite3_errmsg(writer->db);
        return false;
    }
    return true;
}

std::vector<nlohmann::ordered_json> DocumentStore::Events(const std::string& nameFilter) {
    std::lock_guard lock(writeMutex);
    Statement select(writer->db,
                     "SELECT id, received_at, name, params, client_time FROM analytics_events "
                     "WHERE ?1 = '' OR name = ?1 ORDER BY id");
    std::vector<nlohmann::ordered_json> rows;
    if (!select) return rows;
    BindText(select.get(), 1, nameFilter);
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        nlohmann::ordered_json row;
        row["id"] = sqlite3_column_int64(select.get(), 0);
        row["received"] = ColumnText(select.get(), 1);
        if (sqlite3_column_type(select.get(), 4) != SQLITE_NULL) row["time"] = ColumnText(select.get(), 4);
        row["name"] = ColumnText(select.get(), 2);
        eng::JsonError jsonError;
        auto params = eng::JsonReader::ParseOrdered(ColumnText(select.get(), 3), kStoredParamsLimits, jsonError);
        if (!params) params = nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
        row["params"] = std::move(*params);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<nlohmann::ordered_json> DocumentStore::Triggers() {
    std::lock_guard lock(writeMutex);
    Statement select(writer->db, "SELECT id, received_at, name FROM experience_triggers ORDER BY id");
    std::vector<nlohmann::ordered_json> rows;
    if (!select) return rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        nlohmann::ordered_json row;
        row["id"] = sqlite3_column_int64(select.get(), 0);
        row["received"] = ColumnText(select.get(), 1);
        row["name"] = ColumnText(select.get(), 2);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace museum
