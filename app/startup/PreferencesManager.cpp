/*
 * Maps each preference to a text key and reads or writes integers under it; the bool overloads are
 * thin layers over the int ones.
 */
#include "app/startup/PreferencesManager.h"

#include <string>

#include "engine/core/PreferenceStore.h"

std::string_view PreferenceKey(PreferenceType preference) {
    switch (preference) {
        case PreferenceType::Language: return "Language";
        case PreferenceType::Filter: return "Filter";
        case PreferenceType::Premium: return "Premium";
        case PreferenceType::MapUnlocked: return "MapUnlocked";
    }
    // Reached only by a value outside the enumeration, which then shares the Language entry.
    return "Language";
}

int PreferencesManager::GetPreference(PreferenceType preference, int defaultPreference) {
    return eng::Prefs::GetInt(std::string(PreferenceKey(preference)), defaultPreference);
}

// The explicit 0 selects the integer overload. A stored 2 gives false, as does a missing key.
bool PreferencesManager::GetPreference(PreferenceType preference) { return GetPreference(preference, 0) == 1; }

void PreferencesManager::SetPreference(PreferenceType preference, bool value) {
    // The conditional yields an int, so this calls the integer overload and not itself.
    SetPreference(preference, value ? 1 : 0);
}

void PreferencesManager::SetPreference(PreferenceType preference, int value) {
    eng::Prefs::SetInt(std::string(PreferenceKey(preference)), value);
}

void PreferencesManager::ClearPreferences() {
    for (auto preference : {PreferenceType::Language, PreferenceType::Filter, PreferenceType::Premium,
                            PreferenceType::MapUnlocked})
        eng::Prefs::DeleteKey(std::string(PreferenceKey(preference)));
}
