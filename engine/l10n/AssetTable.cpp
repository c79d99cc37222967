/*
 * Keeps entries in a hash map, with their keys in insertion order beside it.
 */
#include "engine/l10n/AssetTable.h"

namespace eng {

std::optional<std::string> AssetTable::KeyName(std::string_view entryKey) const {
    auto it = keyNames.find(std::string(entryKey));
    if (it == keyNames.end()) return std::nullopt;
    return it->second;
}

void AssetTable::AddEntry(std::string entryKey, std::string keyName) {
    // entryKey is passed without a move because order still needs it; a replaced entry is not
    // listed twice.
    auto [it, inserted] = keyNames.insert_or_assign(entryKey, std::move(keyName));
    if (inserted) order.push_back(std::move(entryKey));
}

}  // namespace eng
