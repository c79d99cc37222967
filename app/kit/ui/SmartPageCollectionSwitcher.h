#pragma once
// A page collection that also fades in the page hosting it. It keeps the states its pages set up
// themselves: its start only finds the host page (on its own object when not set), CurrentPage
// starts as none and CurrentPageIndex at 0.

#include "app/kit/ui/PageCollection.h"

namespace Kit::UI {

class SmartPageCollectionSwitcher : public PageCollection {
public:
    eng::Ref<Kit::UI::Page> Page;

    SmartPageCollectionSwitcher() { currentPageIndex = 0; }

    void VisitFields(eng::FieldVisitor& v) override;

    // With the host shown: a fading switch inside it. With the host hidden: the host fades in
    // (the callback comes when that fade ends) and the inner page is put in place at once.
    void SmartSwitchTo(Kit::UI::Page* tab, Callback callback);
    void SmartSwitchTo(int index, Callback callback);

protected:
    void Start() override;

private:
    bool HasHost() const;
};

}  // namespace Kit::UI
