/*
 * Keeps documents, events and triggers in PostgreSQL through a pool of libpq connections. Open
 * makes the first connection and creates the tables; Acquire adds further connections on demand,
 * up to kPoolSize. The public operations hand Run a piece of work, and Run borrows a connection,
 * executes the work and may repeat it once after a lost connection. The pool's mutex guards the
 * idle list and the connection count, and is not held while a connection is opened or a statement
 * runs. Writes run inside a transaction, which Release rolls back if it was left open.
 */
#include "host/museum-server/PostgresDocumentStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <utility>

namespace museum {

namespace {
// How long a request waits for a free connection before it fails.
constexpr auto kPostgresPoolWait = std::chrono::seconds(10);
// Kept as text because libpq takes connection parameters as strings.
constexpr const char* kPostgresConnectTimeoutSeconds = "10";
// Numbers the operator's own sessions do not use: they keep schema creation, and imports, from
// several servers one after the other (apart from each other, so that a server that starts does
// not wait for an import).
constexpr const char* kPostgresSchemaLockKey = "4857202613";
constexpr const char* kPostgresImportLockKey = "4857202614";

// Created when missing, by one server at a time (CREATE TABLE IF NOT EXISTS alone races).
const char* const kPostgresSchema = R"sql(
SET LOCAL client_min_messages = warning;
CREATE TABLE IF NOT EXISTS documents (
    collection TEXT NOT NULL,
    seq INTEGER NOT NULL,
    body TEXT NOT NULL,
    body_json JSONB,
    PRIMARY KEY (collection, seq)
);
CREATE TABLE IF NOT EXISTS import_generation (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS analytics_events (
    id BIGSERIAL PRIMARY KEY,
    received_at TEXT NOT NULL,
    name TEXT NOT NULL,
    params TEXT NOT NULL,
    client_time TEXT
);
CREATE TABLE IF NOT EXISTS experience_triggers (
    id BIGSERIAL PRIMARY KEY,
    received_at TEXT NOT NULL,
    name TEXT NOT NULL
);
)sql";

// The name is what Execute passes to libpq, so it has to match the string used at the call site
// exactly.
struct PostgresStatement {
    const char* name;
    const char* sql;
};

// Every statement the store runs, prepared on each connection.
const PostgresStatement kPostgresStatements[] = {
    {"generation", "SELECT coalesce((SELECT value FROM import_generation WHERE id = 1), 0)"},
    // The generation and the texts in one statement, so from one snapshot; one row with a null
    // seq for an empty collection. A text longer than a document may be is left out.
    {"collection",
     "SELECT g.value, d.seq, d.body FROM (SELECT coalesce((SELECT value FROM import_generation WHERE id = 1), 0) "
     "AS value) g LEFT JOIN (SELECT seq, CASE WHEN octet_length(body) <= $2::integer THEN body END AS body "
     "FROM documents WHERE collection = $1::text ORDER BY seq LIMIT $3::integer) d ON true ORDER BY d.seq"},
    {"document_count", "SELECT count(*) FROM documents"},
    {"event_count", "SELECT count(*) FROM analytics_events"},
    {"import_lock", "SELECT pg_advisory_xact_lock($1::bigint)"},
    {"delete_collection", "DELETE FROM documents WHERE collection = $1::text"},
    // A run of documents in one statement: $2 is a text array of their texts, $3 the seq of the
    // first. JSONB holds no NUL character: a text with "\u0000" in it keeps no JSONB copy.
    {"insert_documents",
     "INSERT INTO documents (collection, seq, body, body_json) SELECT $1::text, $3::integer + s.ord::integer - 1, "
     "s.body, CASE WHEN strpos(s.body, E'\\\\u0000') > 0 THEN NULL ELSE s.body::jsonb END "
     "FROM unnest($2::text[]) WITH ORDINALITY AS s(body, ord)"},
    {"raise_generation",
     "INSERT INTO import_generation (id, value) VALUES (1, 1) "
     "ON CONFLICT (id) DO UPDATE SET value = import_generation.value + 1"},
    {"add_event",
     "INSERT INTO analytics_events (received_at, name, params, client_time) VALUES ($1::text, $2::text, $3::text, "
     "$4::text)"},
    {"add_trigger", "INSERT INTO experience_triggers (received_at, name) VALUES ($1::text, $2::text)"},
    {"events",
     "SELECT id, received_at, name, params, client_time FROM analytics_events "
     "WHERE $1::text = '' OR name = $1::text ORDER BY id"},
    {"triggers", "SELECT id, received_at, name FROM experience_triggers ORDER BY id"},
};

// A result, cleared with its scope.
class PostgresResult {
public:
    // Takes ownership of the result, which may be null: libpq returns null when it has no memory
    // for one, and PQclear accepts it.
    explicit PostgresResult(PGresult* resultIn) : result(resultIn) {}
    ~PostgresResult() { PQclear(result); }
    // Empties the source, so that a result returned by value is cleared once.
    PostgresResult(PostgresResult&& other) noexcept : result(std::exchange(other.result, nullptr)) {}
    PostgresResult(const PostgresResult&) = delete;
    PostgresResult& operator=(const PostgresResult&) = delete;
    PGresult* get() const { return result; }
    // PQresultStatus reports a null result as a fatal error, so null is not Ok. Commands without
    // rows and queries with rows have different success codes, and both count.
    bool Ok() const {
        auto status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    // libpq ends its messages with a newline; it is trimmed so that the text fits inside a longer
    // message or a log line.
    std::string Error() const {
        std::string text = result != nullptr ? PQresultErrorMessage(result) : "no answer from the database";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }
    int Rows() const { return PQntuples(result); }
    bool IsNull(int row, int column) const { return PQgetisnull(result, row, column) != 0; }
    // An SQL NULL reads as an empty string here, so callers that must tell the two apart ask
    // IsNull first.
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
    }
    // Relies on the text result format that Execute asks for. std::stoll throws on text that is no
    // number, including the empty text of a NULL, so this is for columns that hold integers.
    long long Number(int row, int column) const { return std::stoll(Text(row, column)); }

private:
    PGresult* result;
};

// Documents per insert statement: few round trips, and a bounded statement.
constexpr std::size_t kPostgresInsertRun = 2000;

// The texts as one value of a text[] parameter: each quoted, with its quotes and backslashes
// escaped (a JSON text holds no NUL).
std::string PostgresTextArray(const std::vector<std::string>& texts, std::size_t begin, std::size_t end) {
    // The texts a"b and c become {"a\"b","c"}. Inside the quotes, commas, braces and the word NULL
    // are plain text to the array parser, and an empty range gives {}.
    std::string out = "{";
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) out += ',';
        out += '"';
        for (char c : texts[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

std::string PostgresConnectionError(PGconn* connection) {
    std::string text = PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

// One database session with its prepared statements. It owns the libpq handle and closes it on
// destruction; PQfinish accepts null, so a Connection that was never opened can be destroyed too.
// A libpq handle must not be used by two threads at once, which the pool ensures by lending it to
// one lease at a time.
struct PostgresDocumentStore::Connection {
    PGconn* pg = nullptr;
    ~Connection() { PQfinish(pg); }

    // Prepared statements belong to the server session, so this has to run after every new
    // connection and after every reset. It passes no parameter types: the server takes them from
    // the casts in the SQL. The first failure stops it.
    bool Prepare(std::string& error) {
        for (const auto& statement : kPostgresStatements) {
            PostgresResult result(PQprepare(pg, statement.name, statement.sql, 0, nullptr));
            if (!result.Ok()) {
                error = std::string("cannot prepare \"") + statement.name + "\": " + result.Error();
                return false;
            }
        }
        return true;
    }

    // A prepared statement with text parameters (nullopt: NULL).
    PostgresResult Execute(const char* statement, const std::vector<std::optional<std::string>>& params) {
        // These pointers refer to the strings in params, which outlive the call. A null pointer is
        // sent as SQL NULL, and the final 0 asks for results as text, which Text and Number read.
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
        PostgresResult result(
            PQexecPrepared(pg, statement, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
        // Counts successful answers only; Run uses the count to decide whether a write may be
        // repeated.
        answered += result.Ok() ? 1 : 0;
        return result;
    }

    // Goes through PQexec, which accepts several statements in one string, as the schema needs. It
    // takes no parameters, so it is for fixed SQL. The error is written only on failure.
    bool Command(const char* sql, std::string& error) {
        PostgresResult result(PQexec(pg, sql));
        answered += result.Ok() ? 1 : 0;
        if (!result.Ok()) error = result.Error();
        return result.Ok();
    }

    // Statements answered since the lease began.
    int answered = 0;

    // Reads the state libpq has recorded, without asking the server. A dropped connection
    // therefore shows here after a call on it has failed, which is why Run checks it after the
    // work.
    bool Lost() const { return PQstatus(pg) != CONNECTION_OK; }
};

// A connection borrowed from the pool and given back when the lease ends.
class PostgresDocumentStore::Lease {
public:
    Lease(PostgresDocumentStore* storeIn, std::unique_ptr<Connection> connectionIn)
        : store(storeIn), connection(std::move(connectionIn)) {}
    // The moved-from pointer becomes null, so just the final owner of the lease returns the
    // connection.
    Lease(Lease&&) = default;
    ~Lease() {
        if (connection) store->Release(std::move(connection));
    }
    Connection& operator*() const { return *connection; }
    // False when Acquire could not provide a connection; the lease must not be dereferenced then.
    explicit operator bool() const { return connection != nullptr; }

private:
    PostgresDocumentStore* store;
    std::unique_ptr<Connection> connection;
};

PostgresDocumentStore::PostgresDocumentStore(std::string urlIn) : url(std::move(urlIn)) {}

// Defined here because the header only declares Connection, and destroying the idle list needs the
// complete type.
PostgresDocumentStore::~PostgresDocumentStore() = default;

// Parses the URL without connecting. Only options written in the URL carry a value, so a password
// from PGPASSWORD does not cause a refusal.
std::string PostgresDocumentStore::CheckUrl(const std::string& url) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &parseError);
    if (options == nullptr) {
        std::string reason = parseError != nullptr ? parseError : "out of memory";
        PQfreemem(parseError);
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        return "the PostgreSQL URL cannot be read: " + reason;
    }
    bool password = false;
    // The array ends with an entry whose keyword is null. Options missing from the URL have a null
    // value, and an empty password is treated as none.
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val != nullptr && *option->val != '\0')
            password = true;
    }
    PQconninfoFree(options);
    if (password) {
        return "a password in the PostgreSQL URL shows in the process list and in logs; give the URL without it "
               "and the password in PGPASSWORD or a password file (~/.pgpass, or the file PGPASSFILE names)";
    }
    return {};
}

void PostgresDocumentStore::Log(const std::string& line) const {
    // One write, so that it is not cut by the lines of other threads.
    std::cout << ("[museum-server] " + line + "\n") << std::flush;
}

// Opens one session, creates the tables if asked, and prepares the statements, in that order.
// Returns null with error set on failure. It takes no lock and does not touch the pool's count,
// which is up to the caller.
std::unique_ptr<PostgresDocumentStore::Connection> PostgresDocumentStore::Connect(bool createTables,
                                                                                std::string& error) {
    // Owns the handle from the start, so each early return below also closes the session.
    auto connection = std::make_unique<Connection>();
    // A database that does not answer fails the start (or the request) in seconds, not minutes;
    // the URL's own connect_timeout, later in the list, wins.
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {kPostgresConnectTimeoutSeconds, url.c_str(), nullptr};
    // expand_dbname makes libpq read the dbname value as a whole connection URL.
    connection->pg = PQconnectdbParams(keywords, values, /*expand_dbname=*/1);
    // A failed connection still yields a handle, which carries the error message; the handle is
    // null only when memory ran out.
    if (connection->pg == nullptr || connection->Lost()) {
        error = "cannot connect to " + url + ": " +
                (connection->pg != nullptr ? PostgresConnectionError(connection->pg) : "out of memory");
        return nullptr;
    }
    if (createTables) {
        // The statements are prepared against the tables, so these come first.
        std::string sqlError;
        const char* lockKey = kPostgresSchemaLockKey;
        // The advisory lock and the SET LOCAL in the schema last until the transaction ends. A
        // second server waits at the lock until the first commits, then finds the tables present.
        // On failure the session is closed, which drops the transaction and the lock with it.
        bool ok = connection->Command("BEGIN", sqlError);
        if (ok) {
            // Sent with its parameter directly, because the prepared import_lock statement does
            // not exist on this connection yet.
            PostgresResult lock(PQexecParams(connection->pg, "SELECT pg_advisory_xact_lock($1::bigint)", 1, nullptr,
                                             &lockKey, nullptr, nullptr, 0));
            ok = lock.Ok();
            if (!ok) sqlError = lock.Error();
        }
        ok = ok && connection->Command(kPostgresSchema, sqlError) && connection->Command("COMMIT", sqlError);
        if (!ok) {
            error = url + ": cannot create the tables: " + sqlError;
            return nullptr;
        }
    }
    if (!connection->Prepare(error)) {
        error = url + ": " + error;
        return nullptr;
    }
    return connection;
}

// PQreset reconnects with the same settings inside the same handle, so the lease and the
// Connection around it stay valid. The new session knows no prepared statements, hence the
// Prepare.
bool PostgresDocumentStore::Reopen(Connection& connection, std::string& error) {
    PQreset(connection.pg);
    std::string prepareError;
    if (connection.Lost() || !connection.Prepare(prepareError)) {
        // An empty prepareError means that the reset itself failed, so the reason comes from the
        // connection instead.
        error = "the connection to " + url + " was lost and cannot be opened again: " +
                (prepareError.empty() ? PostgresConnectionError(connection.pg) : prepareError);
        return false;
    }
    Log("the connection to " + url + " was lost; opened it again");
    return true;
}

// The URL is checked before anything connects, so a refused one is not echoed in a connection
// error. The first connection creates the tables, and those opened later by Acquire rely on that.
std::unique_ptr<PostgresDocumentStore> PostgresDocumentStore::Open(const std::string& url, std::string& error) {
    if (auto refused = CheckUrl(url); !refused.empty()) {
        error = refused;
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<PostgresDocumentStore> store(new PostgresDocumentStore(url));
    auto first = store->Connect(/*createTables=*/true, error);
    if (!first) return nullptr;
    // Needs no lock, as no other thread has the store yet.
    store->connections = 1;
    store->idle.push_back(std::move(first));
    return store;
}

// Claims an idle connection or the right to open one under the mutex, then does the slow network
// work without it. On failure it sets error and returns an empty lease.
PostgresDocumentStore::Lease PostgresDocumentStore::Acquire(std::string& error) {
    std::unique_ptr<Connection> connection;
    {
        std::unique_lock lock(poolMutex);
        if (!poolFree.wait_for(lock, kPostgresPoolWait, [this] { return !idle.empty() || connections < kPoolSize; })) {
            error = "all " + std::to_string(kPoolSize) + " database connections stayed busy for " +
                    std::to_string(kPostgresPoolWait.count()) + " s";
            return Lease(this, nullptr);
        }
        if (!idle.empty()) {
            // Takes the connection returned last, so a lightly used store keeps using the same
            // few.
            connection = std::move(idle.back());
            idle.pop_back();
        } else {
            // Reserves the slot before connecting. With 7 connections leased and none idle, the
            // first caller raises the count to 8 and the next one waits, even though the eighth is
            // still being opened.
            ++connections;
        }
    }
    // A connection the server dropped (or that failed to open again last time) is opened again.
    if (connection && connection->Lost() && !Reopen(*connection, error)) {
        // The broken connection goes back to the idle list, so the count stays right and the next
        // borrower tries to open it again.
        Release(std::move(connection));
        return Lease(this, nullptr);
    }
    if (!connection) {
        connection = Connect(/*createTables=*/false, error);
        if (!connection) {
            std::lock_guard lock(poolMutex);
            // Gives up the reserved slot and wakes a waiter, which may now try to open a
            // connection itself.
            --connections;
            poolFree.notify_one();
            return Lease(this, nullptr);
        }
    }
    return Lease(this, std::move(connection));
}

void PostgresDocumentStore::Release(std::unique_ptr<Connection> connection) {
    // A connection left inside a transaction (a failed write) is rolled back before reuse.
    if (!connection->Lost() && PQtransactionStatus(connection->pg) != PQTRANS_IDLE) {
        // The rollback's error is dropped: if the connection broke during it, Acquire sees it as
        // lost and opens it again.
        std::string ignored;
        connection->Command("ROLLBACK", ignored);
    }
    std::lock_guard lock(poolMutex);
    // The rollback above comes first, so no other thread can borrow the connection while its old
    // transaction is open.
    idle.push_back(std::move(connection));
    poolFree.notify_one();
}

// The work returns true on success, or false with the error filled in. It can run twice, so it
// must reset what it collects. The lease lives until the return, so both runs use the same
// Connection and any rollback follows them.
bool PostgresDocumentStore::Run(Retry retry, std::string& error,
                                const std::function<bool(Connection&, std::string&)>& work) {
    Lease lease = Acquire(error);
    if (!lease) return false;
    (*lease).answered = 0;
    if (work(*lease, error)) return true;
    // With the connection intact, the failure is the outcome of the work itself and is reported.
    // For a write, one answered statement rules out a repeat: if the link breaks during COMMIT,
    // the rows may already be stored, and a second run would add them again.
    if (!(*lease).Lost() || (retry == Retry::Write && (*lease).answered > 0)) return false;
    // Drops the first run's message, so that a successful repeat leaves no error behind.
    error.clear();
    return Reopen(*lease, error) && work(*lease, error);
}

// Gives 0 while no import has raised the generation, and nullopt when the read fails, so the two
// stay distinct.
std::optional<long long> PostgresDocumentStore::ReadGeneration(std::string& error) {
    long long generation = 0;
    bool ok = Run(Retry::Read, error, [&](Connection& connection, std::string& failure) {
        auto result = connection.Execute("generation", {});
        if (!result.Ok() || result.Rows() != 1) {
            failure = result.Error();
            return false;
        }
        generation = result.Number(0, 0);
        return true;
    });
    return ok ? std::optional<long long>(generation) : std::nullopt;
}

// Returns the texts in seq order together with the generation they belong to. The size and count
// limits are passed to the query, so oversized texts and surplus rows are not sent by the server.
std::optional<DocumentStore::CollectionTexts> PostgresDocumentStore::ReadCollection(const std::string& collection,
                                                                                    std::string& error) {
    CollectionTexts texts;
    bool ok = Run(Retry::Read, error, [&](Connection& connection, std::string& failure) {
        auto result = connection.Execute("collection", {collection, std::to_string(kDocumentLimits.maxBytes),
                                                        std::to_string(kMaxDocumentsPerCollection)});
        // The left join yields a row even for an empty collection, so no rows at all counts as a
        // failure.
        if (!result.Ok() || result.Rows() < 1) {
            failure = result.Error();
            return false;
        }
        // The generation is repeated on every row, so the first one is enough.
        texts.generation = result.Number(0, 0);
        // A first run may have left texts here before its connection was lost.
        texts.bodies.clear();
        for (int row = 0; row < result.Rows(); ++row) {
            // A null seq is the single row of an empty collection, and a null body is a text over
            // the size limit. Three documents with one too long give three rows and two texts.
            if (result.IsNull(row, 1) || result.IsNull(row, 2)) continue;
            texts.bodies.push_back(result.Text(row, 2));
        }
        return true;
    });
    return ok ? std::optional<CollectionTexts>(std::move(texts)) : std::nullopt;
}

// Takes the name of a prepared statement that returns a single number. The error stays local, so a
// failed read gives 0, just as an empty table does.
std::size_t PostgresDocumentStore::Count(const char* statement) {
    std::size_t count = 0;
    std::string error;
    Run(Retry::Read, error, [&](Connection& connection, std::string& failure) {
        auto result = connection.Execute(statement, {});
        if (!result.Ok() || result.Rows() != 1) {
            failure = result.Error();
            return false;
        }
        count = static_cast<std::size_t>(result.Number(0, 0));
        return true;
    });
    return count;
}

std::size_t PostgresDocumentStore::DocumentCount() { return Count("document_count"); }

std::size_t PostgresDocumentStore::EventCount() { return Count("event_count"); }

// Replaces the listed collections in one transaction; collections not listed keep their rows. A
// false return at any step leaves the transaction open, and Release rolls it back.
bool PostgresDocumentStore::WriteImport(const std::vector<ImportedTexts>& collections, std::string& error) {
    return Run(Retry::Write, error, [&](Connection& connection, std::string& failure) {
        if (!connection.Command("BEGIN", failure)) return false;
        // Runs one statement and keeps its error, so the steps below can stop at the first
        // failure.
        auto step = [&](const char* statement, const std::vector<std::optional<std::string>>& params) {
            auto result = connection.Execute(statement, params);
            if (!result.Ok()) failure = result.Error();
            return result.Ok();
        };
        // One import at a time, from any server: the next one's deletes see this one's rows.
        if (!step("import_lock", {std::string(kPostgresImportLockKey)})) return false;
        for (const auto& entry : collections) {
            if (!step("delete_collection", {entry.collection})) return false;
            // 4500 texts go out as runs starting at 0, 2000 and 4000, the last with 500. The start
            // is sent as the seq of the run's first text, so numbering continues across runs. An
            // empty list inserts nothing and leaves the collection empty.
            for (std::size_t begin = 0; begin < entry.bodies.size(); begin += kPostgresInsertRun) {
                const std::size_t end = std::min(entry.bodies.size(), begin + kPostgresInsertRun);
                if (!step("insert_documents",
                          {entry.collection, PostgresTextArray(entry.bodies, begin, end), std::to_string(begin)}))
                    return false;
            }
        }
        // Raised in the same transaction as the texts, so a reader sees the new generation
        // together with the new texts.
        if (!step("raise_generation", {})) return false;
        return connection.Command("COMMIT", failure);
    });
}

// Stores the events together or not at all, so after a failure before COMMIT none of them remain.
bool PostgresDocumentStore::AddEvents(const std::vector<StoredEvent>& events, std::string& error) {
    return Run(Retry::Write, error, [&](Connection& connection, std::string& failure) {
        if (!connection.Command("BEGIN", failure)) return false;
        // Taken once, so the events of one call share the same time of receipt.
        const std::string receivedAt = NowUtc();
        for (const auto& event : events) {
            // An empty client time is stored as NULL, which Events reads back as no value.
            auto result = connection.Execute(
                "add_event", {receivedAt, event.name, event.paramsJson,
                              event.clientTime.empty() ? std::nullopt : std::optional<std::string>(event.clientTime)});
            if (!result.Ok()) {
                failure = result.Error();
                return false;
            }
        }
        return connection.Command("COMMIT", failure);
    });
}

bool PostgresDocumentStore::AddTrigger(const std::string& name, std::string& error) {
    return Run(Retry::Write, error, [&](Connection& connection, std::string& failure) {
        // In a transaction of its own, so that a connection lost before the insert is known.
        if (!connection.Command("BEGIN", failure)) return false;
        auto result = connection.Execute("add_trigger", {NowUtc(), name});
        if (!result.Ok()) {
            failure = result.Error();
            return false;
        }
        return connection.Command("COMMIT", failure);
    });
}

// An empty filter matches every event; otherwise the name must be equal. Rows come in id order,
// and a failed read gives an empty list.
std::vector<nlohmann::ordered_json> PostgresDocumentStore::Events(const std::string& nameFilter) {
    std::vector<nlohmann::ordered_json> rows;
    std::string error;
    Run(Retry::Read, error, [&](Connection& connection, std::string& failure) {
        auto result = connection.Execute("events", {nameFilter});
        if (!result.Ok()) {
            failure = result.Error();
            return false;
        }
        // Keeps a repeated run from listing rows twice.
        rows.clear();
        for (int row = 0; row < result.Rows(); ++row) {
            std::optional<std::string> clientTime;
            if (!result.IsNull(row, 4)) clientTime = result.Text(row, 4);
            // The arguments are not in column order: the client time, column 4, comes before the
            // name and the parameters.
            rows.push_back(EventRow(result.Number(row, 0), result.Text(row, 1), clientTime, result.Text(row, 2),
                                    result.Text(row, 3)));
        }
        return true;
    });
    return rows;
}

// Works as Events does, without a filter: rows in id order, and an empty list when the read fails.
std::vector<nlohmann::ordered_json> PostgresDocumentStore::Triggers() {
    std::vector<nlohmann::ordered_json> rows;
    std::string error;
    Run(Retry::Read, error, [&](Connection& connection, std::string& failure) {
        auto result = connection.Execute("triggers", {});
        if (!result.Ok()) {
            failure = result.Error();
            return false;
        }
        rows.clear();
        for (int row = 0; row < result.Rows(); ++row) {
            rows.push_back(TriggerRow(result.Number(row, 0), result.Text(row, 1), result.Text(row, 2)));
        }
        return true;
    });
    return rows;
}

}  // namespace museum
