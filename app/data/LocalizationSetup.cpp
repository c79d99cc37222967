/*
 * Gives the string tables a patcher tied to the database, through which tables loaded from then on
 * pass.
 */
#include "app/data/LocalizationSetup.h"

#include "app/data/DatabaseManager.h"
#include "app/data/LocalizationPatcher.h"
#include "engine/l10n/LocalizationSystem.h"

void LocalizationSetup::Init(DatabaseManager& dbManager) {
    eng::LocalizationSystem::Get().Strings().SetTablePostprocessor(LocalizationPatcher::Create(dbManager));
}
