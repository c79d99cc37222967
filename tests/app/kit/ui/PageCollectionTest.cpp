/*
 * Checks how a page collection moves from one page to another, and how a blockable switcher
 * combines that with fading its host page. Event lists are compared whole, because the order of
 * events differs between a cross-fade, a fade in sequence and an instant switch. A page's
 * CurrentState changes when a fade starts and its alpha settles when the fade ends, so many checks
 * look at both, before and after RunFor.
 */
#include "app/kit/ui/PageCollection.h"

#include <gtest/gtest.h>

#include "app/kit/ui/BlockableSmartPageCollectionSwitcher.h"
#include "tests/app/kit/ui/KitFixture.h"

namespace {

using Kit::UI::Page;
using Kit::UI::PageCollection;

class PageCollectionTest : public test::KitFixture {
protected:
    void SetUp() override {
        Load([](eng::SceneObject& canvas) {
            auto& c = canvas.CreateChild("Tabs");
            c.Add<eng::RectTransform>();
            auto& tabsCollection = c.Add<PageCollection>();
            for (const char* name : {"A", "B", "C"}) tabsCollection.Pages.emplace_back(&AddPage(c, name));
            AddPage(c, "Stray");  // not in the list
            auto& e = canvas.CreateChild("Empty");
            e.Add<PageCollection>();
        });
        collection = &Get<PageCollection>("Tabs");
        // Watched before the first step so that the start-up events are recorded. The pages are
        // watched after it, which keeps their own start-up events out of the list.
        Watch(*collection);
        Step();
        for (const char* name : {"A", "B", "C", "Stray"}) Watch(PageAt(name), name);
    }
    // State alone is already true at the start of a fade-in, so full alpha is required too.
    bool Shown(const std::string& name) { return PageAt(name).CurrentState() && GroupOf(name).alpha == 1.0f; }
    PageCollection* collection = nullptr;
};

TEST_F(PageCollectionTest, StartUpHidesEveryPageAndShowsTheFirst) {
    EXPECT_EQ(events, (Events{"Started", "Switched", "Ended"}));
    EXPECT_EQ(collection->CurrentPage.Get(), &PageAt("A"));
    EXPECT_EQ(collection->CurrentPageIndex(), 0);
    EXPECT_TRUE(Shown("A"));
    EXPECT_FALSE(PageAt("B").CurrentState());
    EXPECT_EQ(GroupOf("B").alpha, 0.0f);
}

TEST_F(PageCollectionTest, ACrossFadeRaisesSwitchedBeforeStartedAndEndsWithTheCallbackBeforeAfterShow) {
    events.clear();
    collection->Switch(1, Note("callback"));
    // Checked before any time passes: these four events are raised inside the Switch call itself,
    // and the index already points at the new page.
    EXPECT_EQ(events, (Events{"BeforeHide(A)", "BeforeShow(B)", "Switched", "Started"}));
    EXPECT_TRUE(collection->IsFading);
    EXPECT_EQ(collection->CurrentPageIndex(), 1);
    RunFor(0.5);
    EXPECT_EQ(events, (Events{"BeforeHide(A)", "BeforeShow(B)", "Switched", "Started", "AfterHide(A)", "Ended",
                              "callback", "AfterShow(B)"}));
    EXPECT_FALSE(collection->IsFading);
    EXPECT_TRUE(Shown("B"));
    EXPECT_EQ(GroupOf("A").alpha, 0.0f);
}

TEST_F(PageCollectionTest, WithoutCrossFadeTheNewPageFadesInAfterTheOldOneIsOut) {
    collection->CrossFade = false;
    events.clear();
    collection->Switch(&PageAt("C"), Note("callback"));
    // The new page has not begun to show, so only the hide and Started are raised here. Switched
    // has to wait for the old page to fade out.
    EXPECT_EQ(events, (Events{"BeforeHide(A)", "Started"}));
    // Long enough for the first fade but not for both, so C has begun to show and has not
    // finished.
    RunFor(0.3);
    EXPECT_EQ(events, (Events{"BeforeHide(A)", "Started", "BeforeShow(C)", "Switched", "AfterHide(A)"}));
    RunFor(0.3);
    EXPECT_EQ(events.back(), "AfterShow(C)");
    EXPECT_TRUE(Shown("C"));
    EXPECT_EQ(collection->CurrentPageIndex(), 2);
}

TEST_F(PageCollectionTest, SwitchingToTheCurrentPageRaisesOnlySwitchedAndLeavesTheCollectionFree) {
    // With this off, a switch to the page already shown starts no fade. The callback is not run
    // either, or it would appear in the list.
    collection->AlwaysFade = false;
    events.clear();
    collection->Switch(0, Note("callback"));
    RunFor(0.5);
    EXPECT_EQ(events, (Events{"Switched"}));
    EXPECT_FALSE(collection->IsFading);
    collection->Switch(1);  // accepted: nothing is fading
    EXPECT_EQ(collection->CurrentPageIndex(), 1);
}

TEST_F(PageCollectionTest, RelativeSwitchesWrapAroundTheList) {
    struct Case {
        int from, offset, to;
    };
    // The target is the index plus the offset, wrapped to 0..2: 2 + 1 = 3 becomes 0, 0 - 1 becomes
    // 2, and 0 + 7 becomes 1 because 7 = 2 * 3 + 1. From -1, one step forward lands on 0.
    for (const Case& c : {Case{2, 1, 0}, Case{0, -1, 2}, Case{1, 1, 2}, Case{-1, 1, 0}, Case{0, 7, 1}}) {
        if (c.from < 0) collection->SwitchInstantly(&PageAt("Stray"));  // not in the list: index -1
        else collection->SwitchInstantly(c.from);
        collection->SwitchRelative(c.offset);
        EXPECT_EQ(collection->CurrentPageIndex(), c.to) << c.from << " + " << c.offset;
        // Lets the fade finish before the next row sets its own starting page.
        RunFor(0.5);
    }
    // With a single page left, a step in either direction wraps back to that page.
    collection->Pages.resize(1);
    collection->SwitchInstantly(0);
    collection->SwitchNext();
    EXPECT_EQ(collection->CurrentPageIndex(), 0);
    collection->SwitchPrevious();
    EXPECT_EQ(collection->CurrentPageIndex(), 0);
}

TEST_F(PageCollectionTest, IndicesOutsideTheListAndEmptyListsAreRefusedWithALogLine) {
    events.clear();
    collection->Switch(5);
    collection->Switch(-1, Note("callback"));
    collection->SwitchInstantly(3);
    // A refused switch raises no events and drops its callback, which would otherwise have left an
    // entry.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(collection->CurrentPageIndex(), 0);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[UI] Tabs: no page at index 5 of 3; switch ignored"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[UI] Tabs: no page at index -1 of 3; switch ignored"));

    auto& empty = Get<PageCollection>("Empty");
    empty.SwitchNext();
    empty.SwitchPrevious();
    EXPECT_EQ(empty.CurrentPageIndex(), -1);
    EXPECT_EQ(log->Count("[UI] Empty: no pages to switch to; switch ignored"), 2);
}

TEST_F(PageCollectionTest, EverySwitchHidesStrayShownPages) {
    // Shown without going through the collection, so C is neither the old nor the new page of the
    // next switch.
    PageAt("C").ShowInstantly();
    collection->Switch(1);  // a cross-fade
    EXPECT_FALSE(PageAt("C").CurrentState());
    // The stray page goes at once and does not join the fade, so its alpha is already 0 before
    // time advances.
    EXPECT_EQ(GroupOf("C").alpha, 0.0f);
    RunFor(0.5);
    PageAt("A").ShowInstantly();
    collection->SwitchInstantly(2);
    EXPECT_FALSE(PageAt("A").CurrentState());
    EXPECT_TRUE(Shown("C"));
}

TEST_F(PageCollectionTest, AnInstantSwitchSetsBothPagesAndRaisesTheThreeEventsInOrder) {
    collection->AlwaysFade = false;
    collection->Switch(1);  // a fading switch, cut short
    // Cleared once the fading switch has begun, so the list holds only what the instant one
    // raises.
    events.clear();
    collection->SwitchInstantly(&PageAt("C"));
    // B, still fading in, is hidden completely before C is shown. Started comes before Switched
    // here, the reverse of a cross-fade.
    EXPECT_EQ(events, (Events{"BeforeHide(B)", "AfterHide(B)", "BeforeShow(C)", "AfterShow(C)", "Started", "Switched",
                              "Ended"}));
    EXPECT_FALSE(collection->IsFading);
    // Leaves time for the abandoned fade to do damage if it were still running.
    RunFor(0.5);
    EXPECT_TRUE(Shown("C"));
    EXPECT_EQ(GroupOf("B").alpha, 0.0f);

    collection->SwitchInstantly(&PageAt("Stray"));  // not in the list
    EXPECT_EQ(collection->CurrentPageIndex(), -1);
    EXPECT_TRUE(Shown("Stray"));
    collection->SwitchNext();  // continues from -1
    EXPECT_EQ(collection->CurrentPageIndex(), 0);
}

class SmartSwitcherTest : public test::KitFixture {
protected:
    void SetUp() override {
        Load([](eng::SceneObject& canvas) {
            // The host is a page and carries the switcher on the same object, with the inner pages
            // as its children.
            auto& host = AddPage(canvas, "Host").GetSceneObject();
            auto& hostSwitcher = host.Add<Kit::UI::BlockableSmartPageCollectionSwitcher>();
            for (const char* name : {"A", "B"}) hostSwitcher.Pages.emplace_back(&AddPage(host, name));
        });
        switcher = &Get<Kit::UI::BlockableSmartPageCollectionSwitcher>("Host");
        Step();
    }
    Kit::UI::BlockableSmartPageCollectionSwitcher* switcher = nullptr;
};

TEST_F(SmartSwitcherTest, WithTheHostHiddenTheInnerPageIsPutInPlaceAndTheHostFadesIn) {
    EXPECT_EQ(switcher->Page.Get(), &PageAt("Host"));
    // No inner page has been chosen yet, although the index already reads 0.
    EXPECT_EQ(switcher->CurrentPage.Get(), nullptr);
    EXPECT_EQ(switcher->CurrentPageIndex(), 0);
    EXPECT_FALSE(PageAt("A").CurrentState());  // the collection start-up did not run

    int calls = 0;
    switcher->SmartSwitchTo(1, [&] { ++calls; });
    // While the host is invisible nobody could see an inner fade, so B is set to full alpha at
    // once and the callback waits for the host to fade in.
    EXPECT_TRUE(PageAt("B").CurrentState());
    EXPECT_EQ(GroupOf("B").alpha, 1.0f);
    EXPECT_EQ(GroupOf("Host").alpha, 0.0f);
    EXPECT_EQ(calls, 0);
    RunFor(0.5);
    EXPECT_EQ(GroupOf("Host").alpha, 1.0f);
    EXPECT_EQ(calls, 1);

    switcher->SmartSwitchTo(&PageAt("A"), [&] { ++calls; });  // host shown: a cross-fade inside
    // The fade has only just begun: B already counts as hidden but is still drawn at full alpha.
    EXPECT_FALSE(PageAt("B").CurrentState());
    EXPECT_EQ(GroupOf("B").alpha, 1.0f);
    RunFor(0.5);
    EXPECT_EQ(GroupOf("A").alpha, 1.0f);
    EXPECT_EQ(GroupOf("B").alpha, 0.0f);
    EXPECT_EQ(calls, 2);
}

TEST_F(SmartSwitcherTest, ABlockedSwitcherDropsGuardedRequestsButNotPlainOnes) {
    switcher->Block();
    EXPECT_TRUE(switcher->IsBlocked());
    int calls = 0;
    // Dropped and not queued: calls stays at 0, and the total of 2 at the end shows that the
    // request is not replayed after Unblock.
    switcher->SmartSwitchToIfUnblocked(1, [&] { ++calls; });
    RunFor(0.5);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(PageAt("Host").CurrentState());
    // The plain form ignores the block, so the host is shown and the callback runs.
    switcher->SmartSwitchTo(0, [&] { ++calls; });
    RunFor(0.5);
    EXPECT_EQ(calls, 1);
    switcher->Unblock();
    switcher->SmartSwitchToIfUnblocked(&PageAt("B"), [&] { ++calls; });
    RunFor(0.5);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(switcher->CurrentPage.Get(), &PageAt("B"));
}

}  // namespace
