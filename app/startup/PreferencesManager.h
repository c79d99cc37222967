#pragma once
// The visitor's few persistent choices in the engine's preference store, each under the name of
// its PreferenceType and stored as an integer. Nothing here saves the store at once: the engine
// saves it on its own schedule.

#include <string_view>

enum class PreferenceType : int { Language = 0, Filter = 1, Premium = 2, MapUnlocked = 3 };

std::string_view PreferenceKey(PreferenceType preference);

class PreferencesManager {
public:
    // The stored integer, or `defaultPreference` when the key is absent.
    static int GetPreference(PreferenceType preference, int defaultPreference);
    // True exactly when the stored integer is 1 (absent counts as 0).
    static bool GetPreference(PreferenceType preference);
    static void SetPreference(PreferenceType preference, bool value);
    static void SetPreference(PreferenceType preference, int value);
    // Deletes the four keys, in enumeration order; other keys stay.
    static void ClearPreferences();
};
