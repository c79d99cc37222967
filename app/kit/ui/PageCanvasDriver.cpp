/*
 * Switches a canvas on and off with the events of a page. Awake finds both, sets the starting
 * state and subscribes; after that the page's events do the work.
 */
#include "app/kit/ui/PageCanvasDriver.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace Kit::UI {

void PageCanvasDriver::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(Canvas, "Canvas");
    eng::Behaviour::VisitFields(v);
}

void PageCanvasDriver::Awake() {
    if (!Page) Page = GetComponent<Kit::UI::Page>();
    if (!Canvas) Canvas = GetComponent<eng::Canvas>();
    if (!Page || !Canvas) {
        eng::Log::Error("[UI] PageCanvasDriver on {} has no {}; it will do nothing", GetSceneObject().Name(),
                        Page ? "Canvas" : "Page");
        return;
    }
    // Page::Initialize raises no event for a page that starts shown, so the canvas has to take its
    // first state from the flag.
    Canvas->SetEnabled(!Page->IsHiddenOnStart);
    Page->BeforeShow.Add(*this, [this] {
        if (Canvas) Canvas->SetEnabled(true);
    });
    Page->AfterHide.Add(*this, [this] {
        if (Canvas) Canvas->SetEnabled(false);
    });
}

}  // namespace Kit::UI
