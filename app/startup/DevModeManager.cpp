/*
 * Connects a selected QR text to a panel supplied by the provider in refs. Awake resolves
 * dependencies and Start hides the panel. Between OnEnable and OnDisable, codes from the content
 * manager's event go through CheckDevMode, which activates the panel on a match.
 */
#include "app/startup/DevModeManager.h"

#include "app/foundation/DI.h"
#include "app/qr/QRContentManager.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

void DevModeManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(qrContentManager, "qrContentManager");
    v.Field(devModeQRCode, "devModeQRCode");
    v.Inject(refs, "refs");
    eng::Behaviour::VisitFields(v);
}

void DevModeManager::Awake() { DI::Resolve(*this); }

void DevModeManager::Start() { CloseDevmode(); }

void DevModeManager::OnEnable() {
    auto* manager = qrContentManager.Get();
    if (!manager) return;
    subscribedTo = manager;
    handler = manager->OnQRSelected.Add(*this, [this](const std::string& code) { CheckDevMode(code); });
}

void DevModeManager::OnDisable() {
    // The handler id belongs to the manager it was added to, so removal goes through subscribedTo
    // even if qrContentManager has been reassigned since.
    if (auto* manager = subscribedTo.Get()) manager->OnQRSelected.Remove(handler);
    subscribedTo = nullptr;
    handler = 0;
}

void DevModeManager::CheckDevMode(const std::string& qrCode) {
    // An empty developer code would open the panel for an empty text.
    if (!devModeQRCode.empty() && qrCode == devModeQRCode) OpenDevmode();
}

void DevModeManager::OpenDevmode() {
    if (auto* provider = refs.Get())
        if (auto* panel = provider->DevModeContent()) panel->SetActive(true);
}

void DevModeManager::CloseDevmode() {
    if (auto* provider = refs.Get())
        if (auto* panel = provider->DevModeContent()) panel->SetActive(false);
}

// Asking the provider can build the panel, so this query may create an object.
bool DevModeManager::IsOpen() const {
    auto* provider = refs.Get();
    if (!provider) return false;
    auto* panel = provider->DevModeContent();
    return panel && panel->ActiveSelf();
}
