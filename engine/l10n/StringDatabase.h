#pragma once
// The string tables of the running app, one per (collection, locale), loaded on demand from the
// localization system's table source.
//
// - GetTableAsync answers at once with a loaded table; otherwise the table is loaded in the
//   providers phase of the next frame and every waiter is answered then, in request order. A
//   table that does not exist (or does not parse) is answered with null and logged once; it is
//   not asked for again until the tables are released.
// - Each loaded table passes through the post-processor (if one is set) before it is handed out.
//   A post-processor that throws is logged; the table is used as it is.
// - When the selected locale changes, the tables of the other locales are released and every
//   collection that was asked for is loaded again for the new locale (post-processed again).
// - NotifyTableChanged tells the bound texts that a loaded table's entries were changed.
// Main thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/l10n/StringTable.h"
#include "engine/l10n/TablePostprocessor.h"

namespace eng {

class LocalizationSystem;

class StringDatabase {
public:
    using TablePtr = std::shared_ptr<StringTable>;
    // Receives the table, or null when it could not be loaded.
    using TableCallback = std::function<void(const TablePtr&)>;

    explicit StringDatabase(LocalizationSystem& systemIn) : system(systemIn) {}

    void SetTablePostprocessor(std::shared_ptr<ITablePostprocessor> postprocessor) {
        tablePostprocessor = std::move(postprocessor);
    }
    ITablePostprocessor* TablePostprocessor() const { return tablePostprocessor.get(); }

    // The loaded table, or null (not loaded yet, loading, missing).
    TablePtr FindLoadedTable(const std::string& collection, const std::string& localeCode) const;
    // Every loaded table, in load order.
    std::vector<TablePtr> LoadedTables() const;
    // `done` is skipped when `owner` (if given) has been destroyed by then.
    void GetTableAsync(const std::string& collection, const std::string& localeCode, const Object* owner,
                       TableCallback done);
    bool IsLoading(const std::string& collection, const std::string& localeCode) const;
    bool HasPendingLoads() const { return !queue.empty(); }

    // Releases every table that is not of `keepLocaleCode` and loads each collection asked for so
    // far again for that locale.
    void OnSelectedLocaleChanged(const std::string& keepLocaleCode);
    // Releases every table (the next request loads it again).
    void ReleaseAllTables();

    void NotifyTableChanged(StringTable& table) { TableChanged.Invoke(table); }
    // A loaded table's entries changed after it was handed out.
    Event<StringTable&> TableChanged;

    // Collections asked for since the start, in first-request order.
    const std::vector<std::string>& CollectionsInUse() const { return collectionsInUse; }
    // Number of table loads done so far (tests and diagnostics).
    std::size_t LoadCount() const { return loads; }

    // Runs the pending loads; the localization system calls it once a frame.
    void ProcessPendingLoads();

private:
    using Key = std::pair<std::string, std::string>;  // collection, locale code
    enum class State { Loading, Loaded, Missing };
    struct Waiter {
        std::shared_ptr<detail::LifeToken> owner;  // null: not owned
        TableCallback done;
    };
    struct Slot {
        State state = State::Loading;
        TablePtr table;
        std::vector<Waiter> waiters;
        std::size_t order = 0;
    };

    void Enqueue(const Key& key);
    TablePtr Load(const Key& key);
    static void Answer(std::vector<Waiter>& waiters, const TablePtr& table);

    LocalizationSystem& system;
    std::shared_ptr<ITablePostprocessor> tablePostprocessor;
    std::map<Key, Slot> slots;
    std::vector<Key> queue;
    std::vector<std::string> collectionsInUse;
    std::size_t loads = 0;
    std::size_t nextOrder = 0;
};

}  // namespace eng
