#pragma once
// A smart switcher that can hold its page: while blocked, SmartSwitchToIfUnblocked requests are
// dropped (their callbacks never run); the plain switches still work.

#include "app/kit/ui/SmartPageCollectionSwitcher.h"

namespace Kit::UI {

class BlockableSmartPageCollectionSwitcher : public SmartPageCollectionSwitcher {
public:
    bool isBlocked = false;

    void VisitFields(eng::FieldVisitor& v) override;

    void Block() { isBlocked = true; }
    void Unblock() { isBlocked = false; }
    bool IsBlocked() const { return isBlocked; }
    void SmartSwitchToIfUnblocked(Kit::UI::Page* tab, Callback callback);
    void SmartSwitchToIfUnblocked(int index, Callback callback);
};

}  // namespace Kit::UI
