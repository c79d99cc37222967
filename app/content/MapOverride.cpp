/*
 * The stored preference is read afresh for both the marker and the flip, with no copy kept in the
 * component.
 */
#include "app/content/MapOverride.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/PreferenceStore.h"
#include "engine/ui/UIImage.h"

void MapOverride::VisitFields(eng::FieldVisitor& v) {
    v.Field(marker, "marker");
    eng::Behaviour::VisitFields(v);
}

// A preference that was never set reads as 0, so the default is off.
bool MapOverride::IsOn() { return eng::Prefs::GetInt(kPreference, 0) == 1; }

void MapOverride::OnEnable() {
    // An unassigned marker is skipped. The colour is set on enabling alone; a press ends in
    // quitting.
    if (auto* image = marker.Get()) image->color = static_cast<eng::Color>(IsOn() ? kOnColour : kOffColour);
}

void MapOverride::OnPress() {
    const int value = IsOn() ? 0 : 1;
    eng::Prefs::SetInt(kPreference, value);
    // Saved before quitting: the flip is what the next start reads.
    if (!eng::Prefs::Save()) eng::Log::Error("[MapOverride] The preference could not be saved");
    eng::Log::Info("[MapOverride] {} set to {}; quitting", kPreference, value);
    eng::Platform::Quit();
}
