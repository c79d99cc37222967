/*
 * Keeps documents, analytics events and triggers in one SQLite file. Open creates the tables
 * through a single writer connection, and it has to succeed before readers are opened, because
 * those prepare their statements against the tables. Document reads borrow a read-only connection
 * from a pool through a Lease, which hands it back at the end of its scope. Writes, counts and the
 * event and trigger lists use the writer under writeMutex. An import replaces documents and raises
 * a generation number in one transaction, so a reader can tell which import its texts came from.
 */
#include "host/museum-server/SqliteDocumentStore.h"

#include <sqlite3.h>

namespace museum {

namespace {
// How long SQLite retries when another connection holds a lock, for instance an import running in
// a second process, before the call fails as busy.
constexpr int kSqliteBusyTimeoutMs = 5000;

// Run at each Open, so every statement has to tolerate tables that already exist. The documents
// table is stored in the order of its key, which suits reading one collection by seq. The CHECK
// keeps import_generation to a single row, and client_time is the only column of the events that
// may be NULL.
const char* const kSqliteSchema = R"sql(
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

// A NULL column becomes an empty string. The length is asked for after the text, because fetching
// the text may convert the value, and it is used instead of a terminator so that embedded zero
// bytes survive.
std::string SqliteColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// A prepared statement that is reset and finalized with its scope.
class SqliteStatement {
public:
    // A failed prepare leaves the pointer null, which operator bool reports; the reason stays with
    // the connection until its next call.
    SqliteStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~SqliteStatement() { sqlite3_finalize(statement); }
    // A copy would finalize the same statement twice.
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    sqlite3_stmt* get() const { return statement; }
    explicit operator bool() const { return statement != nullptr; }

private:
    sqlite3_stmt* statement = nullptr;
};

bool SqliteExec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before it is freed, since SQLite allocated it and it has to go back
        // through sqlite3_free.
        error = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// SQLITE_TRANSIENT makes SQLite take its own copy at once, so a temporary such as the result of
// NowUtc() may be bound. Parameter numbers start at 1, unlike column numbers, which start at 0.
void SqliteBindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Owns the handle and, for readers, two statements prepared once and reused; in the writer both
// stay null. They are finalized before the close because sqlite3_close refuses a connection that
// still has statements. All three calls accept null, so a half-opened connection can be destroyed
// as well.
struct SqliteDocumentStore::Connection {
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
class SqliteDocumentStore::Lease {
public:
    Lease(SqliteDocumentStore* storeIn, std::unique_ptr<Connection> connectionIn)
        : store(storeIn), connection(std::move(connectionIn)) {}
    // Moving empties the source's pointer, so only the last holder gives the connection back.
    Lease(Lease&&) = default;
    ~Lease() {
        if (connection) store->ReleaseReader(std::move(connection));
    }
    Connection* operator->() const { return connection.get(); }
    explicit operator bool() const { return connection != nullptr; }

private:
    SqliteDocumentStore* store;
    std::unique_ptr<Connection> connection;
};

SqliteDocumentStore::SqliteDocumentStore(std::filesystem::path fileIn) : file(std::move(fileIn)) {}

SqliteDocumentStore::~SqliteDocumentStore() = default;

std::unique_ptr<SqliteDocumentStore::Connection> SqliteDocumentStore::OpenConnection(bool readOnly, std::string& error) {
    auto connection = std::make_unique<Connection>();
    // NOMUTEX drops SQLite's own locking per connection, so a connection may be used by one thread
    // at a time. The lease ensures that for readers, writeMutex for the writer.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &connection->db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails, and the message is read from
        // it. Returning then destroys the Connection, which closes that handle.
        error = file.string() + ": " + (connection->db != nullptr ? sqlite3_errmsg(connection->db) : "cannot open");
        return nullptr;
    }
    sqlite3_busy_timeout(connection->db, kSqliteBusyTimeoutMs);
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

std::unique_ptr<SqliteDocumentStore> SqliteDocumentStore::Open(const std::filesystem::path& file, bool create,
                                                   std::string& error) {
    std::error_code ec;
    // Without this test the CREATE flag below would turn a mistyped name into a new, empty
    // database.
    if (!create && !std::filesystem::exists(file, ec)) {
        error = file.string() + " does not exist; create it with \"museum-server import --db " + file.string() +
                " FILE.json...\"";
        return nullptr;
    }
    std::unique_ptr<SqliteDocumentStore> store(new SqliteDocumentStore(file));
    auto writer = std::make_unique<Connection>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &writer->db, flags, nullptr) != SQLITE_OK) {
        error = file.string() + ": " + (writer->db != nullptr ? sqlite3_errmsg(writer->db) : "cannot open");
        return nullptr;
    }
    sqlite3_busy_timeout(writer->db, kSqliteBusyTimeoutMs);
    std::string sqlError;
    // In WAL mode readers keep their snapshot while the writer commits, so serving goes on during
    // an import.
    if (!SqliteExec(writer->db, "PRAGMA journal_mode=WAL;", sqlError) || !SqliteExec(writer->db, kSqliteSchema, sqlError)) {
        error = file.string() + ": " + sqlError;
        return nullptr;
    }
    store->writer = std::move(writer);
    return store;
}

// On failure the lease is empty and `error` is set, so callers test the lease before using it.
SqliteDocumentStore::Lease SqliteDocumentStore::AcquireReader(std::string& error) {
    {
        std::lock_guard lock(poolMutex);
        if (!idleReaders.empty()) {
            auto connection = std::move(idleReaders.back());
            idleReaders.pop_back();
            return Lease(this, std::move(connection));
        }
    }
    // Opened outside the lock, so a slow open does not hold up threads that could take an idle
    // reader. The pool grows to the largest number of readers used at once.
    return Lease(this, OpenConnection(/*readOnly=*/true, error));
}

// Makes the connection fit for its next user. A statement that was not reset, or a BEGIN left open
// by an early return from ReadCollection, would hold on to an old snapshot, and the next BEGIN
// would fail inside the open transaction. Autocommit is off exactly while such a transaction is
// open.
void SqliteDocumentStore::ReleaseReader(std::unique_ptr<Connection> connection) {
    sqlite3_reset(connection->selectDocuments);
    sqlite3_clear_bindings(connection->selectDocuments);
    sqlite3_reset(connection->selectGeneration);
    if (!sqlite3_get_autocommit(connection->db)) {
        std::string ignored;
        SqliteExec(connection->db, "ROLLBACK", ignored);
    }
    std::lock_guard lock(poolMutex);
    idleReaders.push_back(std::move(connection));
}

namespace {
// The generation of the documents: 0 for a database that was never imported into.
bool SqliteReadGeneration(sqlite3_stmt* statement, long long& generation, std::string& error) {
    sqlite3_reset(statement);
    int rc = sqlite3_step(statement);
    // No row is a valid answer and gives 0; only a result that is neither a row nor the end counts
    // as an error.
    generation = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error = sqlite3_errmsg(sqlite3_db_handle(statement));
        return false;
    }
    sqlite3_reset(statement);
    return true;
}
}  // namespace

std::optional<long long> SqliteDocumentStore::ReadGeneration(std::string& error) {
    Lease reader = AcquireReader(error);
    if (!reader) return std::nullopt;
    long long generation = 0;
    if (!SqliteReadGeneration(reader->selectGeneration, generation, error)) return std::nullopt;
    return generation;
}

std::optional<DocumentStore::CollectionTexts> SqliteDocumentStore::ReadCollection(const std::string& collection,
                                                                                  std::string& error) {
    Lease reader = AcquireReader(error);
    if (!reader) return std::nullopt;
    CollectionTexts texts;
    // BEGIN alone takes no snapshot; the first read does. Reading the generation inside the
    // transaction therefore ties it to the bodies read next: an import that commits in between
    // shows up in neither. An unknown collection gives an empty list with a valid generation, not
    // an error.
    if (!SqliteExec(reader->db, "BEGIN", error) || !SqliteReadGeneration(reader->selectGeneration, texts.generation, error))
        return std::nullopt;
    sqlite3_stmt* statement = reader->selectDocuments;
    SqliteBindText(statement, 1, collection);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) texts.bodies.push_back(SqliteColumnText(statement, 0));
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(reader->db);
        return std::nullopt;
    }
    sqlite3_reset(statement);
    if (!SqliteExec(reader->db, "COMMIT", error)) return std::nullopt;
    return texts;
}

std::size_t SqliteDocumentStore::DocumentCount() {
    std::lock_guard lock(writeMutex);
    SqliteStatement count(writer->db, "SELECT count(*) FROM documents");
    // A failed prepare or step also counts as 0.
    return count && sqlite3_step(count.get()) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0)) : 0;
}

// All or nothing: either each listed collection is replaced and the generation rises, or the
// database stays as it was. Collections not in the list are left alone.
bool SqliteDocumentStore::WriteImport(const std::vector<ImportedTexts>& collections, std::string& error) {
    std::lock_guard lock(writeMutex);
    std::string sqlError;
    // IMMEDIATE takes the write lock at the start, so any waiting for another process happens here
    // and not halfway through the import.
    if (!SqliteExec(writer->db, "BEGIN IMMEDIATE", sqlError)) {
        error = sqlError;
        return false;
    }
    // Taking a std::string matters: the text of sqlite3_errmsg is copied before ROLLBACK runs and
    // replaces it.
    auto rollback = [&](const std::string& message) {
        std::string ignored;
        SqliteExec(writer->db, "ROLLBACK", ignored);
        error = message;
        return false;
    };
    SqliteStatement remove(writer->db, "DELETE FROM documents WHERE collection = ?1");
    SqliteStatement insert(writer->db, "INSERT INTO documents (collection, seq, body) VALUES (?1, ?2, ?3)");
    if (!remove || !insert) return rollback(sqlite3_errmsg(writer->db));
    // Old rows go first, so seq can start at 0 again without hitting the primary key: three bodies
    // become 0, 1 and 2. An entry with no bodies just empties its collection, and if a collection
    // is listed twice, the later entry wins.
    for (const auto& entry : collections) {
        SqliteBindText(remove.get(), 1, entry.collection);
        if (sqlite3_step(remove.get()) != SQLITE_DONE) return rollback(sqlite3_errmsg(writer->db));
        sqlite3_reset(remove.get());
        for (std::size_t seq = 0; seq < entry.bodies.size(); ++seq) {
            SqliteBindText(insert.get(), 1, entry.collection);
            sqlite3_bind_int64(insert.get(), 2, static_cast<sqlite3_int64>(seq));
            SqliteBindText(insert.get(), 3, entry.bodies[seq]);
            if (sqlite3_step(insert.get()) != SQLITE_DONE) return rollback(sqlite3_errmsg(writer->db));
            // A statement has to be reset before it can be bound and stepped again.
            sqlite3_reset(insert.get());
        }
    }
    // The first import inserts 1, and later ones add 1. Sharing the transaction with the documents
    // means no reader sees new texts under an old number.
    if (!SqliteExec(writer->db,
              "INSERT INTO import_generation (id, value) VALUES (1, 1) "
              "ON CONFLICT (id) DO UPDATE SET value = value + 1",
              sqlError) ||
        !SqliteExec(writer->db, "COMMIT", sqlError)) {
        return rollback(sqlError);
    }
    return true;
}

bool SqliteDocumentStore::AddEvents(const std::vector<StoredEvent>& events, std::string& error) {
    std::lock_guard lock(writeMutex);
    std::string sqlError;
    if (!SqliteExec(writer->db, "BEGIN IMMEDIATE", sqlError)) {
        error = sqlError;
        return false;
    }
    SqliteStatement insert(writer->db,
                     "INSERT INTO analytics_events (received_at, name, params, client_time) VALUES (?1, ?2, ?3, ?4)");
    // Taken once, so all events of a batch carry the same time of receipt.
    std::string receivedAt = NowUtc();
    bool ok = static_cast<bool>(insert);
    for (const auto& event : events) {
        if (!ok) break;
        SqliteBindText(insert.get(), 1, receivedAt);
        SqliteBindText(insert.get(), 2, event.name);
        SqliteBindText(insert.get(), 3, event.paramsJson);
        // Stored as NULL, so that Events can pass on "no client time" instead of an empty text.
        if (event.clientTime.empty()) {
            sqlite3_bind_null(insert.get(), 4);
        } else {
            SqliteBindText(insert.get(), 4, event.clientTime);
        }
        ok = sqlite3_step(insert.get()) == SQLITE_DONE;
        sqlite3_reset(insert.get());
    }
    if (!ok) {
        // Read before ROLLBACK, which would replace the message. The batch is then dropped whole,
        // including events already inserted.
        error = sqlite3_errmsg(writer->db);
        SqliteExec(writer->db, "ROLLBACK", sqlError);
        return false;
    }
    if (!SqliteExec(writer->db, "COMMIT", sqlError)) {
        error = sqlError;
        SqliteExec(writer->db, "ROLLBACK", sqlError);
        return false;
    }
    return true;
}

std::size_t SqliteDocumentStore::EventCount() {
    std::lock_guard lock(writeMutex);
    SqliteStatement count(writer->db, "SELECT count(*) FROM analytics_events");
    return count && sqlite3_step(count.get()) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0)) : 0;
}

bool SqliteDocumentStore::AddTrigger(const std::string& name, std::string& error) {
    std::lock_guard lock(writeMutex);
    // A single INSERT is its own transaction, so no BEGIN or ROLLBACK is needed here.
    SqliteStatement insert(writer->db, "INSERT INTO experience_triggers (received_at, name) VALUES (?1, ?2)");
    if (!insert) {
        error = sqlite3_errmsg(writer->db);
        return false;
    }
    SqliteBindText(insert.get(), 1, NowUtc());
    SqliteBindText(insert.get(), 2, name);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        error = sqlite3_errmsg(writer->db);
        return false;
    }
    return true;
}

// Runs on the writer, so building a long list holds up event and trigger writes until it is done.
// Ordering by id gives the order of arrival.
std::vector<nlohmann::ordered_json> SqliteDocumentStore::Events(const std::string& nameFilter) {
    std::lock_guard lock(writeMutex);
    SqliteStatement select(writer->db,
                     "SELECT id, received_at, name, params, client_time FROM analytics_events "
                     "WHERE ?1 = '' OR name = ?1 ORDER BY id");
    std::vector<nlohmann::ordered_json> rows;
    if (!select) return rows;
    // ?1 appears twice in the statement; this one bind fills both places.
    SqliteBindText(select.get(), 1, nameFilter);
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        std::optional<std::string> clientTime;
        if (sqlite3_column_type(select.get(), 4) != SQLITE_NULL) clientTime = SqliteColumnText(select.get(), 4);
        auto row = EventRow(sqlite3_column_int64(select.get(), 0), SqliteColumnText(select.get(), 1), clientTime,
                            SqliteColumnText(select.get(), 2), SqliteColumnText(select.get(), 3));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Works like Events, without a filter, and shares its lock and connection.
std::vector<nlohmann::ordered_json> SqliteDocumentStore::Triggers() {
    std::lock_guard lock(writeMutex);
    SqliteStatement select(writer->db, "SELECT id, received_at, name FROM experience_triggers ORDER BY id");
    std::vector<nlohmann::ordered_json> rows;
    if (!select) return rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        rows.push_back(TriggerRow(sqlite3_column_int64(select.get(), 0), SqliteColumnText(select.get(), 1),
                                  SqliteColumnText(select.get(), 2)));
    }
    return rows;
}

}  // namespace museum
