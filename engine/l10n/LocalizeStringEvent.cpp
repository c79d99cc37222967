/*
 * Keeps a localized text current while the component is enabled. A change of locale, table,
 * reference or watched variable leads to RefreshString, which requests the text; Apply takes the
 * answer, watches the variables it used and raises OnUpdateString. The generation counter ties an
 * answer to its request, so late answers are dropped.
 */
#include "engine/l10n/LocalizeStringEvent.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/l10n/LocalizationSystem.h"

namespace eng {

void LocalizeStringEvent::VisitFields(FieldVisitor& v) {
    v.Field(StringReference.TableReference, "table");
    v.Field(StringReference.TableEntryReference, "entry");
    Component::VisitFields(v);
}

void LocalizeStringEvent::SetStringReference(LocalizedString reference) {
    StringReference = std::move(reference);
    // While inactive the new reference is just stored; OnEnable requests its text.
    if (IsActiveAndEnabled()) RefreshString();
}

void LocalizeStringEvent::SetTable(std::string table) {
    StringReference.TableReference = std::move(table);
    if (IsActiveAndEnabled()) RefreshString();
}

void LocalizeStringEvent::SetEntry(std::string entry) {
    StringReference.TableEntryReference = std::move(entry);
    if (IsActiveAndEnabled()) RefreshString();
}

void LocalizeStringEvent::OnEnable() {
    auto& system = LocalizationSystem::Get();
    if (!subscribed) {
        localeHandler = system.SelectedLocaleChanged.Add(*this, [this](const Locale&) { RefreshString(); });
        tableHandler = system.Strings().TableChanged.Add(*this, [this](StringTable& t) { OnTableChanged(t); });
        subscribed = true;
    }
    RefreshString();
}

void LocalizeStringEvent::OnDisable() {
    // During shutdown the engine or the system may be gone already. FindSystem is checked for
    // null, and with no system there is nothing to unsubscribe from.
    if (subscribed && Engine::HasCurrent()) {
        if (auto* system = Engine::Current().FindSystem<LocalizationSystem>()) {
            system->SelectedLocaleChanged.Remove(localeHandler);
            system->Strings().TableChanged.Remove(tableHandler);
        }
    }
    subscribed = false;
    // Invalidates requests still under way, so an answer cannot arrive after the component has
    // been enabled again.
    ++generation;
    UnwatchVariables();
}

void LocalizeStringEvent::RefreshString() {
    if (StringReference.IsEmpty()) return;
    // If request 4 is still open when a refresh starts request 5, the answer to 4 fails the
    // comparison in Apply and cannot overwrite the newer text.
    auto request = ++generation;
    StringReference.GetLocalizedStringAsync(this, [this, request](const LocalizedString::Result& result) {
        Apply(result, request);
    });
}

void LocalizeStringEvent::OnTableChanged(StringTable& table) {
    if (table.TableCollectionName() == StringReference.TableReference &&
        table.LocaleIdentifier() == StringReference.EffectiveLocaleCode())
        RefreshString();
}

void LocalizeStringEvent::Apply(const LocalizedString::Result& result, std::uint64_t request) {
    if (request != generation || !IsActiveAndEnabled()) return;
    // A table that cannot be loaded keeps what is shown; a missing entry shows the message.
    if (!result.ok && result.value.empty()) {
        resolved = false;
        return;
    }
    resolved = result.ok;
    current = result.value;
    // Watched anew for each answer, since another text may use other variables. This precedes the
    // event, so a handler that changes one of them already causes a refresh.
    WatchVariables(result.variables);
    OnUpdateString.Invoke(current);
}

void LocalizeStringEvent::WatchVariables(const std::vector<std::shared_ptr<IVariable>>& variables) {
    UnwatchVariables();
    for (auto& variable : variables) {
        auto* changing = dynamic_cast<IVariableValueChanged*>(variable.get());
        if (!changing) continue;
        auto id = changing->ValueChanged().Add(*this, [this](IVariable&) { RefreshString(); });
        watched.emplace_back(variable, id);
    }
}

void LocalizeStringEvent::UnwatchVariables() {
    // A variable may have been destroyed since it was watched; then lock gives null and there is
    // no handler left to remove.
    for (auto& [weak, id] : watched)
        if (auto variable = weak.lock())
            if (auto* changing = dynamic_cast<IVariableValueChanged*>(variable.get())) changing->ValueChanged().Remove(id);
    watched.clear();
}

}  // namespace eng
