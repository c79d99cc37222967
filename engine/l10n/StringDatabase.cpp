/*
 * Keeps a slot per collection and locale that moves from Loading to Loaded or Missing. A first
 * request creates the slot and queues its key; ProcessPendingLoads later reads and parses the
 * file, runs the post-processor, records the outcome and answers the waiting callbacks. Requests
 * for a finished slot are answered directly from it. Releasing and locale changes erase finished
 * slots but leave loading ones, because their waiters still expect an answer.
 */
#include "engine/l10n/StringDatabase.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/TableFileFormat.h"

namespace eng {

StringDatabase::TablePtr StringDatabase::FindLoadedTable(const std::string& collection,
                                                         const std::string& localeCode) const {
    auto it = slots.find({collection, localeCode});
    return it != slots.end() && it->second.state == State::Loaded ? it->second.table : nullptr;
}

std::vector<StringDatabase::TablePtr> StringDatabase::LoadedTables() const {
    // The map iterates by key, so the slots' order numbers are needed to restore the load order.
    std::vector<std::pair<std::size_t, TablePtr>> ordered;
    for (auto& [key, slot] : slots)
        if (slot.state == State::Loaded) ordered.emplace_back(slot.order, slot.table);
    std::sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<TablePtr> out;
    for (auto& [order, table] : ordered) out.push_back(table);
    return out;
}

bool StringDatabase::IsLoading(const std::string& collection, const std::string& localeCode) const {
    auto it = slots.find({collection, localeCode});
    return it != slots.end() && it->second.state == State::Loading;
}

void StringDatabase::GetTableAsync(const std::string& collection, const std::string& localeCode, const Object* owner,
                                   TableCallback done) {
    // Noted even when the load later fails, since OnSelectedLocaleChanged uses this list to queue
    // the collections for the new locale.
    if (std::find(collectionsInUse.begin(), collectionsInUse.end(), collection) == collectionsInUse.end())
        collectionsInUse.push_back(collection);
    Key key{collection, localeCode};
    Waiter waiter{owner ? owner->LifeToken() : nullptr, std::move(done)};
    auto it = slots.find(key);
    if (it != slots.end() && it->second.state != State::Loading) {
        // Loaded or Missing: `done` runs before this call returns, with a null table for Missing.
        std::vector<Waiter> now{std::move(waiter)};
        Answer(now, it->second.table);
        return;
    }
    // A request for a table that is already loading only joins the waiters, so one read serves
    // them all.
    if (it == slots.end()) Enqueue(key);
    slots[key].waiters.push_back(std::move(waiter));
}

void StringDatabase::Enqueue(const Key& key) {
    auto& slot = slots[key];
    slot.state = State::Loading;
    slot.table.reset();
    queue.push_back(key);
}

void StringDatabase::OnSelectedLocaleChanged(const std::string& keepLocaleCode) {
    for (auto it = slots.begin(); it != slots.end();) {
        // A load in flight for another locale still answers its waiters; only finished ones go.
        if (it->first.second != keepLocaleCode && it->second.state != State::Loading)
            it = slots.erase(it);
        else
            ++it;
    }
    for (auto& collection : collectionsInUse) {
        Key key{collection, keepLocaleCode};
        if (slots.find(key) == slots.end()) Enqueue(key);
    }
}

// Missing slots go as well, so their files are tried again on the next request. Tables still held
// through a TablePtr elsewhere stay alive.
void StringDatabase::ReleaseAllTables() {
    for (auto it = slots.begin(); it != slots.end();) {
        if (it->second.state != State::Loading)
            it = slots.erase(it);
        else
            ++it;
    }
}

StringDatabase::TablePtr StringDatabase::Load(const Key& key) {
    auto& [collection, localeCode] = key;
    const std::string* stem = system.Settings().StringTableStem(collection);
    TableSource* source = system.Source();
    if (!stem || !source) {
        Log::Warning("[Localization] No string table collection \"{}\"", collection);
        return nullptr;
    }
    std::string error;
    auto text = source->Read(TableFileFormat::StringTableFileName(*stem, localeCode), error);
    if (!text) {
        Log::Warning("[Localization] No string table \"{}\" for the locale \"{}\": {}", collection, localeCode, error);
        return nullptr;
    }
    auto table = TableFileFormat::ParseStringTable(*text, collection, localeCode, error);
    if (!table) {
        Log::Error("[Localization] The string table \"{}\" of the locale \"{}\" is not valid: {}", collection,
                   localeCode, error);
        return nullptr;
    }
    ++loads;
    return TablePtr(std::move(table));
}

void StringDatabase::ProcessPendingLoads() {
    // Callbacks can enqueue more keys while this loop runs; those land in the emptied queue and
    // wait for the next call.
    auto batch = std::move(queue);
    queue.clear();
    for (auto& key : batch) {
        auto it = slots.find(key);
        if (it == slots.end() || it->second.state != State::Loading) continue;
        TablePtr table = Load(key);
        if (table && tablePostprocessor) {
            try {
                // The slot is still Loading here, so FindLoadedTable does not give out the table
                // before this step ends.
                tablePostprocessor->PostprocessTable(*table);
            } catch (const std::exception& e) {
                Log::Error("[Localization] Post-processing {} failed: {}", table->Name(), e.what());
            }
        }
        // The post-processor may have released tables; find the slot again.
        it = slots.find(key);
        if (it == slots.end()) {
            it = slots.emplace(key, Slot{}).first;
        }
        auto& slot = it->second;
        slot.state = table ? State::Loaded : State::Missing;
        slot.table = table;
        slot.order = nextOrder++;
        // The slot is complete and its waiters are moved out before a callback runs, because a
        // callback can request this table again, or release it and so erase the slot.
        auto waiters = std::move(slot.waiters);
        slot.waiters.clear();
        Answer(waiters, table);
    }
}

void StringDatabase::Answer(std::vector<Waiter>& waiters, const TablePtr& table) {
    for (auto& waiter : waiters) {
        // Checked right before the waiter's own call, so an owner destroyed by an earlier callback
        // of the same batch is skipped too.
        if (waiter.owner && !waiter.owner->alive) continue;
        if (waiter.done) waiter.done(table);
    }
}

}  // namespace eng
