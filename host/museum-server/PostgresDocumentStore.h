#pragma once
// The documents, events and triggers in a PostgreSQL database, on libpq: what several servers of
// a museum group share. The servers keep nothing of their own but the generation cache, so any
// of them can answer any request.
//
// The tables are created when missing. Every document keeps its exact text beside a JSONB copy
// (for the operator's own queries). Statements are prepared once per connection and take their
// values as parameters only. A small pool of connections serves the threads, one thread per
// connection at a time; a request waits for a free one. A connection the server dropped is
// opened again on its next use, with a log line. An import is one transaction: a reader sees the
// old collection or the new one, never a part.
//
// A password never goes in the URL (it would show in the process list and the logs): libpq takes
// it from PGPASSWORD or from the password file (~/.pgpass, or the file PGPASSFILE names).

#include "host/museum-server/DocumentStore.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace museum {

class PostgresDocumentStore final : public DocumentStore {
public:
    // Connections open at most; more threads than this wait for one.
    static constexpr std::size_t kPoolSize = 8;

    ~PostgresDocumentStore() override;

    // Connects to the database at `url` and creates the tables that are missing.
    static std::unique_ptr<PostgresDocumentStore> Open(const std::string& url, std::string& error);
    // Why `url` may not be used (it is no libpq URL, or it holds a password); empty when it may.
    static std::string CheckUrl(const std::string& url);

    std::size_t DocumentCount() override;
    bool AddEvents(const std::vector<StoredEvent>& events, std::string& error) override;
    std::size_t EventCount() override;
    bool AddTrigger(const std::string& name, std::string& error) override;
    std::vector<nlohmann::ordered_json> Events(const std::string& nameFilter) override;
    std::vector<nlohmann::ordered_json> Triggers() override;

protected:
    bool WriteImport(const std::vector<ImportedTexts>& collections, std::string& error) override;
    std::optional<long long> ReadGeneration(std::string& error) override;
    std::optional<CollectionTexts> ReadCollection(const std::string& collection, std::string& error) override;

private:
    struct Connection;
    class Lease;
    // Reads run again on a lost connection; a write only when the connection was lost before
    // its first statement (its BEGIN) was answered, as then nothing of it was done.
    enum class Retry { Write, Read };

    explicit PostgresDocumentStore(std::string url);
    std::unique_ptr<Connection> Connect(bool createTables, std::string& error);
    // Opens a lost connection again (with a log line) and prepares its statements.
    bool Reopen(Connection& connection, std::string& error);
    Lease Acquire(std::string& error);
    void Release(std::unique_ptr<Connection> connection);
    // Runs `work` on a pooled connection; once more, on the connection opened again, when it
    // was lost under it and `retry` allows.
    bool Run(Retry retry, std::string& error, const std::function<bool(Connection&, std::string&)>& work);
    std::size_t Count(const char* statement);
    void Log(const std::string& line) const;

    std::string url;
    std::mutex poolMutex;
    std::condition_variable poolFree;
    std::vector<std::unique_ptr<Connection>> idle;
    std::size_t connections = 0;  // open or being opened, idle or leased
};

}  // namespace museum
