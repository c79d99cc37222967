/*
 * Looks the key name up in the asset table anew on each call, giving none for an empty reference
 * or an unavailable table.
 */
#include "engine/l10n/LocalizedAssetReference.h"

#include "engine/l10n/LocalizationSystem.h"

namespace eng {

std::optional<std::string> LocalizedAssetReference::KeyName() const {
    if (IsEmpty()) return std::nullopt;
    auto* table = LocalizationSystem::Get().GetAssetTable(TableReference);
    if (!table) return std::nullopt;
    return table->KeyName(TableEntryReference);
}

}  // namespace eng
