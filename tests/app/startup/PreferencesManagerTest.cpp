// The visitor's persistent choices in the engine's preference store.

#include "app/startup/PreferencesManager.h"

#include <gtest/gtest.h>

#include "engine/core/PreferenceStore.h"
#include "tests/support/EngineFixture.h"

namespace {

class PreferencesManagerTest : public test::EngineFixture {};

// The one-argument form answers yes or no and the form with a default returns the stored integer.
// A stored 2 therefore reads as false in the first and as 2 in the second.
TEST_F(PreferencesManagerTest, OnlyAStoredOneCountsAsSet) {
    EXPECT_FALSE(PreferencesManager::GetPreference(PreferenceType::MapUnlocked)) << "absent";
    eng::Prefs::SetInt("MapUnlocked", 2);
    EXPECT_FALSE(PreferencesManager::GetPreference(PreferenceType::MapUnlocked));
    EXPECT_EQ(PreferencesManager::GetPreference(PreferenceType::MapUnlocked, 0), 2);
    PreferencesManager::SetPreference(PreferenceType::MapUnlocked, true);
    // The fallback of -1 tells a stored value from an absent key, as neither true nor false is
    // ever stored as -1.
    EXPECT_EQ(eng::Prefs::GetInt("MapUnlocked", -1), 1);
    EXPECT_TRUE(PreferencesManager::GetPreference(PreferenceType::MapUnlocked));
    // Setting false stores 0 and does not delete the key.
    PreferencesManager::SetPreference(PreferenceType::MapUnlocked, false);
    EXPECT_EQ(eng::Prefs::GetInt("MapUnlocked", -1), 0);
}

TEST_F(PreferencesManagerTest, AnAbsentKeyGivesTheDefaultAndIntegersAreStoredUnderTheTypeName) {
    EXPECT_EQ(PreferencesManager::GetPreference(PreferenceType::Filter, 0), 0);
    // The default belongs to the call and is not written back: after asking with 0, asking with 5
    // gives 5.
    EXPECT_EQ(PreferencesManager::GetPreference(PreferenceType::Filter, 5), 5);
    PreferencesManager::SetPreference(PreferenceType::Filter, 2);
    EXPECT_EQ(eng::Prefs::GetInt("Filter", -1), 2);
    EXPECT_EQ(PreferencesManager::GetPreference(PreferenceType::Filter, 0), 2);
    // The key texts are what visitors already have on disk, so renaming one would lose the stored
    // choice.
    for (auto [type, key] : {std::pair{PreferenceType::Language, "Language"}, {PreferenceType::Filter, "Filter"},
                             {PreferenceType::Premium, "Premium"}, {PreferenceType::MapUnlocked, "MapUnlocked"}})
        EXPECT_EQ(PreferenceKey(type), key);
    // Memory only: the engine saves on its own schedule.
    EXPECT_EQ(eng::Prefs::Store().SaveCount(), 0);
    EXPECT_TRUE(eng::Prefs::Store().IsDirty());
}

// Clearing works on a fixed set of keys and does not wipe the store. Keys of other parts of the
// app are set first to show that they survive.
TEST_F(PreferencesManagerTest, ClearingDeletesTheFourKeysAndKeepsTheRest) {
    for (const char* key : {"Language", "Filter", "Premium", "MapUnlocked"}) eng::Prefs::SetInt(key, 1);
    eng::Prefs::SetString("FORCEMODE", "Map");
    eng::Prefs::SetInt("InitBellPlayed", 1);
    eng::Prefs::SetString("CachedAddressableKeys", "a,b");
    PreferencesManager::ClearPreferences();
    for (const char* key : {"Language", "Filter", "Premium", "MapUnlocked"}) EXPECT_FALSE(eng::Prefs::HasKey(key)) << key;
    // The intro asks for the language again and the map is locked again.
    EXPECT_FALSE(PreferencesManager::GetPreference(PreferenceType::Language));
    EXPECT_FALSE(PreferencesManager::GetPreference(PreferenceType::MapUnlocked));
    EXPECT_EQ(eng::Prefs::GetString("FORCEMODE"), "Map");
    EXPECT_EQ(eng::Prefs::GetInt("InitBellPlayed"), 1);
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys"), "a,b");
}

}  // namespace
