#pragma once
// Resizes its own rectangle to the current page of a collection, on the chosen axes, whenever the
// collection switches and whenever the parent page begins to show; then rebuilds the parent
// element's layout.

#include "app/kit/ui/BaseUIElement.h"
#include "app/kit/ui/Page.h"
#include "app/kit/ui/PageCollection.h"
#include "engine/core/Ref.h"

namespace Kit::UI {

class PageCollectionFitter : public eng::Behaviour {
public:
    eng::Ref<Kit::UI::PageCollection> PageCollection;  // own object's when not set
    eng::Ref<BaseUIElement> ParentUIElement;
    eng::Ref<Kit::UI::Page> ParentPage;  // optional
    bool fitXAxis = true;
    bool fitYAxis = true;

    void VisitFields(eng::FieldVisitor& v) override;

    void Rebuild();

protected:
    void Awake() override;
};

}  // namespace Kit::UI
