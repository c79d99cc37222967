/*
 * Ties a scene object's active state to a page through two subscriptions made in Awake.
 */
#include "app/kit/ui/PageDisabler.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Kit::UI {

void PageDisabler::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    eng::Behaviour::VisitFields(v);
}

void PageDisabler::Awake() {
    if (!Page) Page = GetComponent<Kit::UI::Page>();
    if (!Page) {
        eng::Log::Error("[UI] PageDisabler on {} has no Page; it will do nothing", GetSceneObject().Name());
        return;
    }
    // The object is activated before showing starts and deactivated only once hiding is over, so
    // it stays active through both fades.
    Page->BeforeShow.Add(*this, [this] { GetSceneObject().SetActive(true); });
    Page->AfterHide.Add(*this, [this] { GetSceneObject().SetActive(false); });
}

}  // namespace Kit::UI
