#include "app/content/CloudLocalizationInject.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizeStringEvent.h"

void CloudLocalizationInject::VisitFields(eng::FieldVisitor& v) {
    v.Field(localizedText, "localizedText");
    v.Field(table, "table");
    v.Field(key, "key");
    eng::Behaviour::VisitFields(v);
}

void CloudLocalizationInject::Set() {
    if (table.empty() || key.empty()) return;
    auto* display = localizedText.Get();
    if (!display) {
        eng::Log::Error("{} - No text display to bind to {}/{}", Name(), table, key);
        return;
    }
    // Replacing the reference shows the entry at once on an enabled display, else when it is
    // enabled.
    display->SetStringReference(eng::LocalizedString(table, key));
}
