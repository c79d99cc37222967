#pragma once
// A reference to one text: a string table collection and an entry key, with an optional locale
// that replaces the selected one for this reference only.
//
//   eng::LocalizedString title{"CloudLocalization", "qr_ghost_title"};
//   title.GetLocalizedStringAsync(this, [](const eng::LocalizedString::Result& r) { ... });
//
// Smart entries are formatted with the localization system's variables; the result lists the
// variables that were used, so a display can follow their changes (LocalizeStringEvent).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/l10n/StringTable.h"
#include "engine/l10n/Variable.h"

namespace eng {

class LocalizedString {
public:
    struct Result {
        bool ok = false;
        // The text; when the entry is missing, a message that says so (shown instead of a blank).
        std::string value;
        std::vector<std::shared_ptr<IVariable>> variables;
        std::string error;  // why `ok` is false
    };

    LocalizedString() = default;
    LocalizedString(std::string table, std::string entry)
        : TableReference(std::move(table)), TableEntryReference(std::move(entry)) {}

    std::string TableReference;
    std::string TableEntryReference;
    std::optional<std::string> LocaleOverride;

    bool IsEmpty() const { return TableReference.empty() || TableEntryReference.empty(); }
    // The override, else the selected locale's code; empty while no locale is selected.
    std::string EffectiveLocaleCode() const;

    // Answers at once when the table is loaded, else once it is (waiting for the localization
    // system's start-up first when no locale is selected yet). Skipped when `owner` (if given) has
    // been destroyed by then.
    void GetLocalizedStringAsync(const Object* owner, std::function<void(const Result&)> done) const;
    // The text from an already loaded table, or none.
    std::optional<std::string> GetLocalizedString() const;

    // The entry `entryKey` of `table` (null: the table could not be loaded), formatted.
    static Result Resolve(const StringTable* table, const std::string& tableName, const std::string& entryKey,
                          const std::string& localeCode);

    bool operator==(const LocalizedString&) const = default;
};

}  // namespace eng
