#pragma once
// Decides which overlays of the AR mode are visible together. Showing a context hides every
// visible context that may not share the screen with it (unless UIShowExeptions allows the pair),
// and the visible set decides whether AR scanning may run and whether the status text shows.

#include <functional>
#include <string>
#include <vector>

#include "app/startup/ContextManagerReferenceProvider.h"
#include "app/startup/UIContext.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class ContextManager : public eng::Behaviour {
public:
    using Callback = std::function<void()>;

    static eng::Ref<ContextManager> Instance;

    std::vector<UIContext> activeContexts;
    std::vector<UIOverride> UIShowExeptions;
    eng::Ref<ContextManagerReferenceProvider> refs;

    bool ARScanningEnabled() const { return arScanningEnabled; }

    void VisitFields(eng::FieldVisitor& v) override;

    // `qrCode` is accepted and not used; `callback` runs when the page has faded in. A type that
    // is visible already stays listed once, so that one Hide hides it.
    void Show(UIContextType type, const std::string& qrCode = {}, Callback callback = nullptr);
    // `callback` runs when the page has faded out; nothing happens (and it never runs) when the
    // context is not visible.
    void Hide(UIContextType type, Callback callback = nullptr);
    void TurnOff(bool keepOverlays);
    void TurnOn();
    bool CanBeShown(UIContextType t1, UIContextType t2) const;
    bool IsVisible(UIContextType type) const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void UpdateScanning();
    void HandleStatusBar();
    bool arScanningEnabled = true;
};
