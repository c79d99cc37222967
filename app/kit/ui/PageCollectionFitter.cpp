/*
 * Gives its own rectangle the size of the page that a collection currently shows. Awake subscribes
 * Rebuild to the parent page's BeforeShow and to the collection's OnPageSwitched; Rebuild then
 * measures the page, copies its size on the chosen axes and passes the change on to the parent
 * element.
 */
#include "app/kit/ui/PageCollectionFitter.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

void PageCollectionFitter::VisitFields(eng::FieldVisitor& v) {
    v.Field(PageCollection, "PageCollection");
    v.Field(ParentUIElement, "ParentUIElement");
    v.Field(ParentPage, "ParentPage");
    v.Field(fitXAxis, "fitXAxis");
    v.Field(fitYAxis, "fitYAxis");
    eng::Behaviour::VisitFields(v);
}

void PageCollectionFitter::Awake() {
    if (!PageCollection) PageCollection = GetComponent<Kit::UI::PageCollection>();
    if (ParentPage) ParentPage->BeforeShow.Add(*this, [this] { Rebuild(); });
    // The collection raises OnPageSwitched after updating CurrentPage, so Rebuild measures the new
    // page.
    if (PageCollection) PageCollection->OnPageSwitched.Add(*this, [this] { Rebuild(); });
}

void PageCollectionFitter::Rebuild() {
    if (!PageCollection || !PageCollection->CurrentPage) return;
    auto* pageRect = PageCollection->CurrentPage->GetRectTransform();
    auto* own = GetComponent<eng::RectTransform>();
    if (!pageRect || !own) return;
    // The page's layout must be current before its size is read, or the old measurements could be
    // copied.
    eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*pageRect);
    eng::Vector2 size = pageRect->Size();
    // Each axis is independent: for a page of 300x200 with only fitYAxis set, this rectangle
    // becomes 200 high, and its width and the page's x stay as they were.
    if (fitXAxis) {
        own->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, size.x);
        pageRect->anchoredPosition.x = 0;
    }
    if (fitYAxis) {
        own->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Vertical, size.y);
        pageRect->anchoredPosition.y = 0;
    }
    // Comes last, since the parent's layout has to work with the new size.
    if (ParentUIElement) ParentUIElement->RebuildAllChildren();
}

}  // namespace Kit::UI
