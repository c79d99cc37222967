/*
 * Puts a flag in front of the base class's smart switches, which only the two IfUnblocked methods
 * check.
 */
#include "app/kit/ui/BlockableSmartPageCollectionSwitcher.h"

#include "engine/core/FieldVisitor.h"

namespace Kit::UI {

void BlockableSmartPageCollectionSwitcher::VisitFields(eng::FieldVisitor& v) {
    v.Field(isBlocked, "isBlocked");
    SmartPageCollectionSwitcher::VisitFields(v);
}

void BlockableSmartPageCollectionSwitcher::SmartSwitchToIfUnblocked(Kit::UI::Page* tab, Callback callback) {
    // The flag counts at the moment of the call; a dropped request is not repeated by Unblock().
    if (!isBlocked) SmartSwitchTo(tab, std::move(callback));
}

void BlockableSmartPageCollectionSwitcher::SmartSwitchToIfUnblocked(int index, Callback callback) {
    if (!isBlocked) SmartSwitchTo(index, std::move(callback));
}

}  // namespace Kit::UI
