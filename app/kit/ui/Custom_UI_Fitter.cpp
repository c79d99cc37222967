/*
 * Turns the referenced component on or off by comparing the screen's width / height with a fixed
 * ratio. The choice is made in OnEnable and holds until the next enable.
 */
#include "app/kit/ui/Custom_UI_Fitter.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"

namespace Kit::UI {

void Custom_UI_Fitter::VisitFields(eng::FieldVisitor& v) {
    v.Field(uiFitter, "uiFitter");
    eng::Behaviour::VisitFields(v);
}

bool Custom_UI_Fitter::EnablesFitter(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // float32 on purpose: 1920f / 1080f rounds to exactly 1.7777778f, which is not below it.
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    // A 1080 x 1920 screen gives 0.5625 and gets the fitter; 2400 x 1080 gives about 2.22 and does
    // not.
    return aspect < kWideAspect;
}

void Custom_UI_Fitter::OnEnable() {
    if (!uiFitter) {
        eng::Log::Warning("[UI] Custom_UI_Fitter on {} has no fitter to switch", GetSceneObject().Name());
        return;
    }
    int width = eng::Platform::ScreenWidth(), height = eng::Platform::ScreenHeight();
    // EnablesFitter would answer false here and so switch the fitter off; returning early keeps
    // its present state.
    if (width <= 0 || height <= 0) {
        eng::Log::Warning("[UI] Custom_UI_Fitter on {}: the screen is {}x{}; the fitter is left as it is",
                          GetSceneObject().Name(), width, height);
        return;
    }
    uiFitter->SetEnabled(EnablesFitter(width, height));
}

}  // namespace Kit::UI
