#pragma once
// A screen component that wraps one page: the layout rebuilds after a translation patch and the
// shell reach the page through it.

namespace Kit::UI {
class Page;
}

class IPageWrapping {
public:
    virtual ~IPageWrapping() = default;
    virtual Kit::UI::Page* WrappedPage() const = 0;
    virtual void SetWrappedPage(Kit::UI::Page* page) = 0;

    // Rebuilds the layout below the wrapped page now and marks it all for the next layout pass,
    // so that it adapts to new text lengths. Nothing without a page.
    void RebuildWrappedPage() const;
};
