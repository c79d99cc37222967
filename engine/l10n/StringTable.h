#pragma once
// One string table: the entries of one collection ("UI Text", "CloudLocalization") in one locale.
// Entries keep the order in which they were added; keys are unique.
//
// The table's name is the collection name, "_" and the locale code ("CloudLocalization_cs"), so a
// post-processor can tell tables apart by name as well as by collection and locale.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

struct StringTableEntry {
    std::string key;
    std::string value;
    // The value holds live placeholders ("{global.CurrentTime:HH:mm}") for the formatter.
    bool isSmart = false;
};

class StringTable {
public:
    StringTable(std::string collection, std::string localeCode);

    const std::string& TableCollectionName() const { return collection; }
    const std::string& LocaleIdentifier() const { return localeCode; }
    const std::string& Name() const { return name; }
    // "CloudLocalization_cs (StringTable)", for log lines.
    std::string ToString() const;

    // The entry with `key`, or null. Pointers stay valid until the table is destroyed.
    StringTableEntry* Find(std::string_view key);
    const StringTableEntry* Find(std::string_view key) const;
    // Adds an entry, or replaces the value of the entry that has `key` already.
    StringTableEntry& AddEntry(std::string key, std::string value, bool isSmart = false);
    static void SetValue(StringTableEntry& entry, std::string value) { entry.value = std::move(value); }

    std::size_t Count() const { return entries.size(); }
    // Entries in the order they were added.
    const std::vector<std::unique_ptr<StringTableEntry>>& Entries() const { return entries; }

private:
    std::string collection;
    std::string localeCode;
    std::string name;
    std::vector<std::unique_ptr<StringTableEntry>> entries;
    std::unordered_map<std::string, StringTableEntry*> index;
};

}  // namespace eng
