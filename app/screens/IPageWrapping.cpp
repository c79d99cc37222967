/*
 * Asks the virtual WrappedPage() for the page, so the screen's override decides which layout is
 * rebuilt.
 */
#include "app/screens/IPageWrapping.h"

#include "app/kit/ui/Page.h"

void IPageWrapping::RebuildWrappedPage() const {
    auto* page = WrappedPage();
    if (!page) return;
    page->RebuildAllChildren();
    page->MarkAllTransformsForRebuild();
}
