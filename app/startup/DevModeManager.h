#pragma once
// Opens the hidden developer panel when the developer code is selected (exactly that text, letter
// case included), while enabled.

#include <string>

#include "app/startup/DevModeManagerProvider.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace QRHarbor {
class QRContentManager;
}

class DevModeManager : public eng::Behaviour {
public:
    eng::Ref<QRHarbor::QRContentManager> qrContentManager;
    std::string devModeQRCode;
    eng::Ref<DevModeManagerProvider> refs;

    void VisitFields(eng::FieldVisitor& v) override;

    void CheckDevMode(const std::string& qrCode);
    void OpenDevmode();
    void CloseDevmode();
    // The panel is open.
    bool IsOpen() const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    eng::Ref<QRHarbor::QRContentManager> subscribedTo;
    eng::EventHandlerId handler = 0;
};
