/*
 * Stores entries in insertion order and finds them by key through a hash index that points into
 * the same storage.
 */
#include "engine/l10n/StringTable.h"

namespace eng {

// `name` is built from the two members, which works because they are declared, and so initialized,
// before it.
StringTable::StringTable(std::string collectionName, std::string code)
    : collection(std::move(collectionName)), localeCode(std::move(code)), name(collection + "_" + localeCode) {}

std::string StringTable::ToString() const { return name + " (StringTable)"; }

StringTableEntry* StringTable::Find(std::string_view key) {
    auto it = index.find(std::string(key));
    return it == index.end() ? nullptr : it->second;
}

const StringTableEntry* StringTable::Find(std::string_view key) const {
    return const_cast<StringTable*>(this)->Find(key);
}

StringTableEntry& StringTable::AddEntry(std::string key, std::string value, bool isSmart) {
    if (auto* existing = Find(key)) {
        existing->value = std::move(value);
        existing->isSmart = isSmart;
        return *existing;
    }
    // Allocated singly so that growth of the vector does not move the entries the index points to.
    auto entry = std::make_unique<StringTableEntry>(StringTableEntry{key, std::move(value), isSmart});
    auto* raw = entry.get();
    entries.push_back(std::move(entry));
    index.emplace(std::move(key), raw);
    return *raw;
}

}  // namespace eng
