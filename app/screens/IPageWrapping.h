#pragma once
// A screen component that wraps one page: the layout rebuilds after a translation patch and the
// shell reach the page through it.

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"

class IPageWrapping {
public:
    virtual ~IPageWrapping() = default;
    virtual Kit::UI::Page* WrappedPage() const = 0;
    virtual void SetWrappedPage(Kit::UI::Page* page) = 0;

    // Rebuilds the layout below the wrapped page now and marks it all for the next layout pass,
    // so that it adapts to new text lengths. Nothing without a page.
    void RebuildWrappedPage() const;
};

// IPageWrapping over the `Page` field (an eng::Ref<Kit::UI::Page>) of the screen `Self`.
template <class Self>
class PageWrapping : public IPageWrapping {
public:
    Kit::UI::Page* WrappedPage() const override { return static_cast<const Self*>(this)->Page.Get(); }
    void SetWrappedPage(Kit::UI::Page* page) override {
        static_cast<Self*>(this)->Page = eng::Ref<Kit::UI::Page>(page);
    }
};
