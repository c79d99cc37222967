/*
 * Switches on the preference a content names, writing it only if it still reads off, and returns
 * false for null content.
 */
#include "app/qr/UnlockPreferenceModule.h"

#include "app/startup/PreferencesManager.h"

namespace QRHarbor {

bool UnlockPreferenceModule::ShowContent(std::shared_ptr<const QRContent> content) {
    if (!content) return false;
    QRContentModule::ShowContent(content);
    if (!PreferencesManager::GetPreference(content->preferenceType))
        PreferencesManager::SetPreference(content->preferenceType, true);
    return true;
}

}  // namespace QRHarbor
