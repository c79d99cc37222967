#pragma once
// A localized text display: a component that keeps one LocalizedString resolved and raises
// OnUpdateString with the text whenever it changes: on enabling, after a change of the selected
// locale, when its table is changed after loading (a patch), and when a variable used by a
// smart entry changes. A text element of the UI subscribes to OnUpdateString.
//
// A missing entry shows the message of LocalizedString::Result; a missing table keeps the
// previous text. Nothing is raised while the component is disabled.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/l10n/LocalizedString.h"

namespace eng {

class StringTable;

class LocalizeStringEvent : public Component {
public:
    LocalizedString StringReference;
    Event<const std::string&> OnUpdateString;

    // Replaces the reference and refreshes when enabled.
    void SetStringReference(LocalizedString reference);
    void SetTable(std::string table);
    void SetEntry(std::string entry);
    // Resolves the reference again (at once when its table is loaded).
    void RefreshString();

    const std::string& CurrentString() const { return current; }
    // Whether the last resolution succeeded.
    bool HasString() const { return resolved; }

    void VisitFields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Apply(const LocalizedString::Result& result, std::uint64_t generation);
    void WatchVariables(const std::vector<std::shared_ptr<IVariable>>& variables);
    void UnwatchVariables();
    void OnTableChanged(StringTable& table);

    std::string current;
    bool resolved = false;
    bool subscribed = false;
    std::uint64_t generation = 0;  // answers of superseded requests are dropped
    EventHandlerId localeHandler = 0;
    EventHandlerId tableHandler = 0;
    std::vector<std::pair<std::weak_ptr<IVariable>, EventHandlerId>> watched;
};

}  // namespace eng
