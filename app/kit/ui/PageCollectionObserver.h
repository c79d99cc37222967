#pragma once
// Shows its page while a collection's current page is one of ValidPages, or its current index one
// of ValidIDs; hides it otherwise. Checked at creation and on every switch.

#include <vector>

#include "app/kit/ui/Page.h"
#include "app/kit/ui/PageCollection.h"
#include "engine/core/Ref.h"

namespace Kit::UI {

class PageCollectionObserver : public eng::Behaviour {
public:
    static constexpr const char* kNoCollection = "No PageCollection set. This component will not work. Fix immediately!";

    eng::Ref<Kit::UI::Page> Page;  // own object's when not set
    eng::Ref<Kit::UI::PageCollection> PageCollection;
    std::vector<eng::Ref<Kit::UI::Page>> ValidPages;
    std::vector<int> ValidIDs;

    void VisitFields(eng::FieldVisitor& v) override;

    virtual void Select();
    virtual void Deselect();
    void OnSwitch();

protected:
    void Awake() override;
};

}  // namespace Kit::UI
