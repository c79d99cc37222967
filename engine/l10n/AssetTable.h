#pragma once
// A table that maps entry keys to the key names of assets ("Audio": a commentary's entry to the
// name of its recordings, which the audio player completes with a language suffix). Shared by all
// locales.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

class AssetTable {
public:
    explicit AssetTable(std::string collectionIn) : collection(std::move(collectionIn)) {}

    const std::string& TableCollectionName() const { return collection; }
    // The key name behind `entryKey`, or none when the table has no such entry.
    std::optional<std::string> KeyName(std::string_view entryKey) const;
    // Adds an entry or replaces its key name.
    void AddEntry(std::string entryKey, std::string keyName);
    std::size_t Count() const { return order.size(); }

private:
    std::string collection;
    std::vector<std::string> order;
    std::unordered_map<std::string, std::string> keyNames;
};

}  // namespace eng
