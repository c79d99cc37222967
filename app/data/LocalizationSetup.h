#pragma once
// Installs the localization patcher for the start-up's content database as the string tables'
// post-processor. Called once, right after DatabaseManager::Init.

class DatabaseManager;

class LocalizationSetup {
public:
    static void Init(DatabaseManager& dbManager);
};
