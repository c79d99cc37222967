#pragma once
// Shows its page while any of ValidPages is shown: each valid page's BeforeShow selects it; its
// BeforeHide keeps it selected while another valid page is still shown, else deselects it.

#include <vector>

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"

namespace Kit::UI {

class PageObserver : public eng::Behaviour {
public:
    eng::Ref<Kit::UI::Page> Page;  // own object's when not set
    std::vector<eng::Ref<Kit::UI::Page>> ValidPages;

    void VisitFields(eng::FieldVisitor& v) override;

    // Fades the page in only if it is hidden / out only if it is shown.
    virtual void Select();
    virtual void Deselect();

protected:
    void Awake() override;
};

}  // namespace Kit::UI
