/*
 * Turns a table and entry reference into display text. The asynchronous path settles on a locale
 * code, asks the string database for that table and passes the answer to Resolve; with no code
 * yet, it first waits for the localization system's start-up and then runs again. The synchronous
 * path shares Resolve but uses only a table that is already loaded. Failures reach the
 * asynchronous callback as a Result whose `ok` is false.
 */
#include "engine/l10n/LocalizedString.h"

#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/SmartFormatter.h"

namespace eng {

std::string LocalizedString::EffectiveLocaleCode() const {
    // An override that is set but empty counts as none, so the selected locale applies.
    if (LocaleOverride && !LocaleOverride->empty()) return *LocaleOverride;
    auto* selected = LocalizationSystem::Get().SelectedLocale();
    return selected ? selected->code : std::string();
}

LocalizedString::Result LocalizedString::Resolve(const StringTable* table, const std::string& tableName,
                                                 const std::string& entryKey, const std::string& localeCode) {
    Result result;
    if (!table) {
        result.error = "No string table \"" + tableName + "\" for the locale \"" + localeCode + "\"";
        return result;
    }
    const StringTableEntry* entry = table->Find(entryKey);
    if (!entry) {
        result.error = "No translation found for '" + entryKey + "' in " + table->Name();
        // The message doubles as the text, so a display has something to show; a missing table
        // above leaves `value` empty.
        result.value = result.error;
        return result;
    }
    result.ok = true;
    if (!entry->isSmart) {
        result.value = entry->value;
        return result;
    }
    auto& system = LocalizationSystem::Get();
    auto formatted = SmartFormatter::Format(entry->value, [&system](std::string_view group, std::string_view name) {
        return system.FindVariable(group, name);
    });
    // Formatting problems are only logged: `ok` stays true and the text keeps the unresolved
    // placeholders.
    for (auto& error : formatted.errors)
        Log::Warning("[Localization] {} \"{}\": {}", table->Name(), entryKey, error);
    result.value = std::move(formatted.text);
    result.variables = std::move(formatted.used);
    return result;
}

void LocalizedString::GetLocalizedStringAsync(const Object* owner, std::function<void(const Result&)> done) const {
    if (IsEmpty()) {
        Result empty;
        empty.error = "The string reference is empty";
        if (done) done(empty);
        return;
    }
    auto& system = LocalizationSystem::Get();
    std::string code = EffectiveLocaleCode();
    if (code.empty()) {
        if (system.IsDone()) {
            Result none;
            none.error = "No locale is selected";
            if (done) done(none);
            return;
        }
        // The callback can run after this reference is gone, so it works on a copy, which then
        // determines the locale code afresh.
        LocalizedString copy = *this;
        system.WhenInitialized(owner, [copy, owner, done = std::move(done)]() mutable {
            auto& l10n = LocalizationSystem::Get();
            if (!l10n.SelectedLocale() && !copy.LocaleOverride) {
                Result none;
                none.error = "No locale is selected";
                if (done) done(none);
                return;
            }
            copy.GetLocalizedStringAsync(owner, std::move(done));
        });
        return;
    }
    // Table, entry and code are captured by value, so later changes to this reference do not
    // affect the pending answer.
    system.Strings().GetTableAsync(
        TableReference, code, owner,
        [table = TableReference, entry = TableEntryReference, code, done = std::move(done)](
            const StringDatabase::TablePtr& loaded) {
            if (done) done(Resolve(loaded.get(), table, entry, code));
        });
}

// Starts no load, and unlike the asynchronous path gives none instead of the missing-entry
// message.
std::optional<std::string> LocalizedString::GetLocalizedString() const {
    if (IsEmpty()) return std::nullopt;
    std::string code = EffectiveLocaleCode();
    if (code.empty()) return std::nullopt;
    auto table = LocalizationSystem::Get().Strings().FindLoadedTable(TableReference, code);
    if (!table) return std::nullopt;
    auto result = Resolve(table.get(), TableReference, TableEntryReference, code);
    if (!result.ok) return std::nullopt;
    return result.value;
}

}  // namespace eng
