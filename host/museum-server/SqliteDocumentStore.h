#pragma once
// The documents, events and triggers in one SQLite file: the embedded default.
//
// Reads use a small pool of connections, one per serving thread at a time; writes share one
// connection behind a mutex. The database is in WAL mode, so an import while the server runs
// never blocks a read.

#include "host/museum-server/DocumentStore.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace museum {

class SqliteDocumentStore final : public DocumentStore {
public:
    ~SqliteDocumentStore() override;

    // Opens (and with `create`, creates) the file and its tables.
    static std::unique_ptr<SqliteDocumentStore> Open(const std::filesystem::path& file, bool create,
                                                     std::string& error);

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

    explicit SqliteDocumentStore(std::filesystem::path file);
    std::unique_ptr<Connection> OpenConnection(bool readOnly, std::string& error);
    Lease AcquireReader(std::string& error);
    void ReleaseReader(std::unique_ptr<Connection> connection);

    std::filesystem::path file;
    std::mutex writeMutex;
    std::unique_ptr<Connection> writer;
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Connection>> idleReaders;
};

}  // namespace museum
