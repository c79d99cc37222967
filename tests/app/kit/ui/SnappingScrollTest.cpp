// The snapping strip and carousel, driven through the pointer as a visitor would, and the page
// dots that follow them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/kit/ui/CylindricalSnappingScrollRect.h"
#include "app/kit/ui/SnappingScrollRect.h"
#include "app/kit/ui/SnappingScrollRectIndicatorManager.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/PointerInput.h"
#include "tests/app/kit/ui/KitFixture.h"

namespace {

using Kit::UI::CylindricalSnappingScrollRect;
using Kit::UI::ScrollRectDirection;
using Kit::UI::SnappingScrollRect;
using Kit::UI::SnappingScrollRectIndicator;
using Kit::UI::SnappingScrollRectIndicatorManager;

// On and off differ in alpha alone, so a dot caught in mid-fade equals neither of the two.
const eng::Color kDotOn{1, 1, 1, 1};
const eng::Color kDotOff{1, 1, 1, 0.25f};
// The view sits at the canvas centre, so on the 1000 x 1000 screen made in SetUp a press here
// lands on it.
constexpr eng::Vector2 kScreenCentre{500, 500};

// A view in the middle of a 1000 x 1000 screen, its content centred in it, `items` square items
// of `itemSize` laid out in a row (or a column) by a layout group, and optionally page dots.
class SnappingScrollTest : public test::KitFixture {
protected:
    // Tests name just the settings they change. Designated initialisers have to follow the order
    // of declaration, so moving a field here can break calls such as Build({.items = 7, .carousel
    // = true}).
    struct Options {
        int items = 5;
        float itemSize = 120;
        ScrollRectDirection direction = ScrollRectDirection::Horizontal;
        bool carousel = false;
        bool dots = false;
        // Used by the carousel only, which needs the centre item plus this many on both sides: 3
        // asks for 2 x 3 + 1 = 7 items.
        int maxOnSide = 3;
        bool clamp = false;
    };

    void SetUp() override {
        engine->GetPlatform().screenWidth = 1000;
        engine->GetPlatform().screenHeight = 1000;
    }

    // Creates the scene, fetches its components, subscribes to the four events and lets start-up
    // run. The listeners are added before those two frames, so clearing the list at the end is
    // what keeps start-up's events out of a test's comparison.
    void Build(Options o) {
        options = o;
        Load([o](eng::SceneObject& canvas) {
            bool horizontal = o.direction == ScrollRectDirection::Horizontal;
            auto& view = canvas.CreateChild("View");
            view.Add<eng::RectTransform>().sizeDelta = horizontal ? eng::Vector2(600, 150) : eng::Vector2(150, 600);
            view.Add<eng::Graphic>();
            auto& contentObject = view.CreateChild("Content");
            auto& contentRect = contentObject.Add<eng::RectTransform>();
            // The length along the axis starts at 0. For a strip the fitter grows it to the sum of
            // the preferred item sizes, 5 x 120 = 600 by default; the carousel has no fitter.
            contentRect.sizeDelta = horizontal ? eng::Vector2(0, o.itemSize) : eng::Vector2(o.itemSize, 0);
            if (!o.carousel) {
                eng::HorizontalOrVerticalLayoutGroup& group =
                    horizontal ? static_cast<eng::HorizontalOrVerticalLayoutGroup&>(contentObject.Add<eng::HorizontalLayoutGroup>())
                               : contentObject.Add<eng::VerticalLayoutGroup>();
                group.childForceExpandWidth = group.childForceExpandHeight = false;
                auto& fitter = contentObject.Add<eng::ContentSizeFitter>();
                (horizontal ? fitter.horizontalFit : fitter.verticalFit) = eng::ContentSizeFitter::FitMode::PreferredSize;
            }
            for (int i = 0; i < o.items; ++i) {
                auto& item = contentObject.CreateChild("Item" + std::to_string(i));
                // Carousel items start at another size: the carousel fits them to its content.
                item.Add<eng::RectTransform>().sizeDelta =
                    o.carousel ? eng::Vector2(o.itemSize * 2, o.itemSize * 2) : eng::Vector2(o.itemSize, o.itemSize);
                auto& element = item.Add<eng::LayoutElement>();
                element.preferredWidth = element.preferredHeight = o.itemSize;
                item.Add<eng::Graphic>();
            }
            Kit::UI::SnappingScroll* scroll = nullptr;
            if (o.carousel) {
                auto& c = view.Add<CylindricalSnappingScrollRect>();
                c.MaxElementsOnSide = o.maxOnSide;
                c.ViewWidth = 600;
                scroll = &c;
            } else {
                auto& s = view.Add<SnappingScrollRect>();
                s.Clamp = o.clamp;
                scroll = &s;
            }
            // Content and direction are set while the scene is being loaded, so they are in place
            // before the first Step starts the component up.
            scroll->Content = &contentRect;
            scroll->ScrollRectDirection = o.direction;
            if (o.dots) {
                auto& row = canvas.CreateChild("Dots");
                row.Add<eng::RectTransform>();
                row.Add<eng::HorizontalLayoutGroup>();
                auto& manager = row.Add<SnappingScrollRectIndicatorManager>();
                manager.SnappingScrollRect = scroll;
                // Makes one dot under the parent it is given and returns the indicator. The scene
                // object owns the dot, so the pointer is not for the caller to delete.
                manager.IndicatorPrefab = [](eng::SceneObject& parent) {
                    auto& dot = parent.CreateChild("Dot");
                    dot.Add<eng::RectTransform>().sizeDelta = {20, 20};
                    auto& indicator = dot.Add<SnappingScrollRectIndicator>();
                    indicator.Image = &dot.Add<eng::Graphic>();
                    indicator.OnColor = kDotOn;
                    indicator.OffColor = kDotOff;
                    indicator.FadeDuration = 0.25f;
                    return &indicator;
                };
            }
        });
        if (o.carousel) carousel = &Get<CylindricalSnappingScrollRect>("View");
        else strip = &Get<SnappingScrollRect>("View");
        content = &Get<eng::RectTransform>("Content");
        if (o.dots) dots = &Get<SnappingScrollRectIndicatorManager>("Dots");
        Kit::UI::SnappingScroll& view = View();
        // Events become strings in one list, so a test can compare both the indices and the order
        // across the four kinds.
        view.OnIndexChanged.Add([this](int i) { events.push_back("changed " + std::to_string(i)); });
        view.OnIndexForced.Add([this](int i) { events.push_back("forced " + std::to_string(i)); });
        view.OnIndexMovedOver.Add([this](int i) { events.push_back("over " + std::to_string(i)); });
        view.OnPointsRecalculated.Add([this](int n) { events.push_back("points " + std::to_string(n)); });
        Step(2);  // start-up, and the strip's measurement a frame later
        events.clear();
    }

    // Exactly one of the two pointers is set after Build; before it, the strip would be
    // dereferenced as null.
    Kit::UI::SnappingScroll& View() {
        if (carousel) return *carousel;
        return *strip;
    }

    // Presses at the view's centre, moves by `by` in `steps` frames, releases.
    void Drag(eng::Vector2 by, int steps = 1, bool release = true) {
        // The press gets a frame to itself, and so does each part of the movement: 120 pixels in 4
        // steps go to 30, 60, 90 and 120. With release false the pointer stays down, and a test
        // that wants the release calls Up itself.
        auto& input = eng::PointerInput::Get();
        input.Down(kScreenCentre);
        Step();
        for (int i = 1; i <= steps; ++i) {
            input.Move(kScreenCentre + by * (static_cast<float>(i) / static_cast<float>(steps)));
            Step();
        }
        if (release) {
            input.Up(kScreenCentre + by);
            Step();
        }
    }

    float ContentX() const { return content->anchoredPosition.x; }
    eng::RectTransform& Item(int i) { return Get<eng::RectTransform>("Item" + std::to_string(i)); }
    float ItemScale(int i) { return Item(i).GetSceneObject().GetTransform().localScale.x; }
    eng::Color DotColor(int k) { return dots->Indicators().at(static_cast<size_t>(k))->Image->color; }

    Options options;
    SnappingScrollRect* strip = nullptr;
    CylindricalSnappingScrollRect* carousel = nullptr;
    SnappingScrollRectIndicatorManager* dots = nullptr;
    eng::RectTransform* content = nullptr;
};

TEST_F(SnappingScrollTest, AStripMeasuresItsItemsAFrameAfterInitializeAndRestsOnTheFirst) {
    Build({});
    // 5 items of 120: the content is 600 wide, item i is centred at 60 + 120 i.
    EXPECT_EQ(strip->SnapPoints, (std::vector<float>{240, 120, 0, -120, -240}));
    // A snap point is the content position that brings an item to the view's centre: half the
    // content less the item's centre, 300 - (60 + 120 i), so 240 for item 0 and -240 for item 4.
    EXPECT_FLOAT_EQ(ContentX(), 240);
    EXPECT_EQ(strip->CurrentIndex(), 0);
    EXPECT_FLOAT_EQ(Item(0).WorldCenter().x, kScreenCentre.x);

    // Initializing again measures a frame later as well. The number of points is reported before
    // the index is forced, so a listener knows the new count when the index arrives.
    strip->Initialize(3);
    EXPECT_TRUE(strip->SnapPoints.size() == 5u);  // kept until the new measurement
    Step();
    EXPECT_EQ(events, (Events{"points 5", "forced 3"}));
    EXPECT_FLOAT_EQ(ContentX(), -120);
}

// With the default ChangeSensitivity of 5 a drag leaves the current item past a sixth of the gap.
struct StripDragCase {
    const char* name;
    ScrollRectDirection direction;
    int start;
    // Negative moves a horizontal strip left, towards later items; a vertical strip goes to later
    // items with a positive, upward drag.
    float drag;  // pixels along the axis
    int settlesOn;
};

class StripDragTest : public SnappingScrollTest, public ::testing::WithParamInterface<StripDragCase> {};

TEST_P(StripDragTest, ADragSettlesOnTheClosestItemWithTheCurrentOneFavoured) {
    const StripDragCase& c = GetParam();
    Build({.direction = c.direction});
    strip->SetIndexInstantly(c.start);
    events.clear();
    bool horizontal = c.direction == ScrollRectDirection::Horizontal;
    Drag(horizontal ? eng::Vector2(c.drag, 0) : eng::Vector2(0, c.drag));
    EXPECT_EQ(strip->CurrentIndex(), c.settlesOn);
    // The last entry is compared because items passed on the way may be reported first. The change
    // is reported even when the strip settles on the item it started from.
    EXPECT_EQ(events.back(), "changed " + std::to_string(c.settlesOn));
    RunFor(1.0);
    float position = horizontal ? content->anchoredPosition.x : content->anchoredPosition.y;
    EXPECT_NEAR(position, strip->SnapPoints[static_cast<size_t>(c.settlesOn)], 0.01f);
}

// The outcomes fit a distance to the current item that counts five times. At 36 pixels that is 180
// against 84 to the neighbour, so the strip moves on; at 18 it is 90 against 102, so it stays; at
// 20 both are 100, the tie.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripDragTest,
    ::testing::Values(
        StripDragCase{"ThirtyPercentToTheNext", ScrollRectDirection::Horizontal, 2, -36, 3},
        StripDragCase{"ThirtyPercentToThePrevious", ScrollRectDirection::Horizontal, 2, 36, 1},
        StripDragCase{"FifteenPercentStays", ScrollRectDirection::Horizontal, 2, -18, 2},
        StripDragCase{"FifteenPercentBackStays", ScrollRectDirection::Horizontal, 2, 18, 2},
        // Exactly a sixth: a tie, and a tie keeps the lower index.
        StripDragCase{"ASixthForwardIsATieThatStays", ScrollRectDirection::Horizontal, 2, -20, 2},
        StripDragCase{"ASixthBackIsATieThatMoves", ScrollRectDirection::Horizontal, 2, 20, 1},
        StripDragCase{"TwoAndAHalfItemsIsATie", ScrollRectDirection::Horizontal, 0, -300, 2},
        StripDragCase{"TwoAndTwoThirdsItems", ScrollRectDirection::Horizontal, 0, -320, 3},
        // Beyond the ends the end item is the closest: the favoured current item would otherwise
        // lose to its neighbour once the strip is pulled 30 pixels past it.
        StripDragCase{"PastTheFirstStaysOnIt", ScrollRectDirection::Horizontal, 0, 200, 0},
        StripDragCase{"PastTheLastStaysOnIt", ScrollRectDirection::Horizontal, 4, -200, 4},
        StripDragCase{"FarPastTheLastFromTheOneBefore", ScrollRectDirection::Horizontal, 3, -400, 4},
        StripDragCase{"VerticalThirtyPercentUpToTheNext", ScrollRectDirection::Vertical, 1, 36, 2},
        StripDragCase{"VerticalFifteenPercentStays", ScrollRectDirection::Vertical, 1, 18, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SnappingScrollTest, ADragFollowsThePointerAndReportsTheItemsItPassesOver) {
    Build({});
    // At double scale two pixels of pointer movement are one unit of content position, so 300
    // pixels take the content from 240 to 90.
    content->GetSceneObject().GetTransform().localScale = {2, 2, 1};  // the drag is in content units
    Drag({-300, 0}, 10, /*release=*/false);
    EXPECT_FLOAT_EQ(ContentX(), 240 - 150);
    EXPECT_EQ(events, (Events{"over 1"}));  // 150 of 120 is past item 1, not yet closer to item 2
    RunFor(0.5);
    EXPECT_FLOAT_EQ(ContentX(), 90);  // no glide while dragging
    eng::PointerInput::Get().Up(kScreenCentre + eng::Vector2(-300, 0));
    Step();
    EXPECT_EQ(events, (Events{"over 1", "changed 1"}));
}

TEST_F(SnappingScrollTest, NextOnTheLastItemOfAStripDoesNothingVisible) {
    Build({});
    strip->SetIndexInstantly(4);
    RunFor(0.5);
    events.clear();
    // The request is held at the last item and still reported, hence a change event with the index
    // unchanged and no movement.
    strip->Next();
    RunFor(1.0);
    EXPECT_EQ(strip->CurrentIndex(), 4);
    EXPECT_FLOAT_EQ(ContentX(), -240);
    EXPECT_FLOAT_EQ(strip->DestinationPosition(), -240);
    EXPECT_EQ(events, (Events{"changed 4"}));

    strip->SetIndexInstantly(0);
    strip->Previous();
    RunFor(1.0);
    EXPECT_FLOAT_EQ(ContentX(), 240);

    // An index out of range while gliding keeps the glide's target.
    strip->SetIndex(3);
    Step();
    strip->SetIndex(99);
    RunFor(1.0);
    EXPECT_EQ(strip->CurrentIndex(), 3);
    EXPECT_NEAR(ContentX(), -120, 0.01f);
}

TEST_F(SnappingScrollTest, AClampedStripCannotBeDraggedPastItsEnds) {
    Build({.clamp = true});
    // Pulls right from the first item, away from the others. The pointer stays down so that the
    // position is read during the drag and not after a glide back.
    Drag({400, 0}, 4, /*release=*/false);
    EXPECT_FLOAT_EQ(ContentX(), 240);
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, 0);
}

TEST_F(SnappingScrollTest, AStripGlidesWithItsInertiaAndStopsWithinTheTolerance) {
    Build({});
    strip->SetIndex(1);  // 120 to go, at 1/60 s per frame and an inertia of 0.05 s: a third a frame
    Step();
    EXPECT_NEAR(ContentX(), 240 - 120.0f / 3, 0.01f);
    RunFor(1.0);
    // A frame covers a third of what is left, so 120 to go becomes 80, then about 53, and the
    // strip nears its target without quite landing on it; hence the comparison with the tolerance.
    EXPECT_LT(std::abs(ContentX() - 120), strip->Tollerance);
}

TEST_F(SnappingScrollTest, AStripWithoutItemsHasNoSnapPointsAndIgnoresIndices) {
    Build({.items = 0});
    EXPECT_TRUE(strip->SnapPoints.empty());
    strip->Next();
    strip->SetIndexInstantly(2);
    // The index stays at 0 after the release, and the empty content ends up back at 0 within the
    // tolerance.
    Drag({-50, 0});
    EXPECT_EQ(strip->CurrentIndex(), 0);
    RunFor(1.0);
    EXPECT_NEAR(ContentX(), 0, strip->Tollerance);
}

TEST_F(SnappingScrollTest, ACarouselOfSevenWithThreeASideShowsAllSeven) {
    Build({.items = 7, .carousel = true});
    EXPECT_TRUE(carousel->Initialized());
    for (int i = 0; i < 7; ++i) EXPECT_GT(ItemScale(i), 0.0f) << i;
    // Fitted to the content's height, anchored at its centre, laid edge to edge around item 0;
    // later items to the right, and the ring closing on the left.
    EXPECT_EQ(Item(3).sizeDelta, eng::Vector2(120, 120));
    EXPECT_EQ(Item(3).anchorMin, eng::Vector2(0.5f, 0.5f));
    // Item i sits at 120 i, and positions beyond half the ring of 840 move one round back: item 4
    // is at 480 - 840 = -360 and item 6 at 720 - 840 = -120.
    std::vector<float> expected = {0, 120, 240, 360, -360, -240, -120};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(Item(i).anchoredPosition.x, expected[static_cast<size_t>(i)]) << i;
    EXPECT_FLOAT_EQ(carousel->InfiniteDistance(), 120);
    EXPECT_FLOAT_EQ(carousel->Length(), 840);
}

TEST_F(SnappingScrollTest, ACarouselWithTooFewItemsLogsAndOnlyEchoesIndices) {
    Build({.items = 6, .carousel = true});
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error,
                              "There is not enough content to cylindrically snap! Provided: 6 Required: 7"));
    EXPECT_FALSE(carousel->Initialized());
    // None of the indices is kept: 9 is passed on as given, and Next counts on from 0, not from 4
    // or 9, which gives 1.
    carousel->SetIndex(4);
    carousel->SetIndexInstantly(9);
    carousel->Next();
    EXPECT_EQ(events, (Events{"changed 4", "forced 9", "changed 1"}));
    EXPECT_EQ(ItemScale(0), 1.0f);  // untouched
}

TEST_F(SnappingScrollTest, AnEmptyCarouselLogsAndTakesNoIndex) {
    Build({.items = 0, .carousel = true});
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, CylindricalSnappingScrollRect::kNoContent));
    // Modulo of an empty ring: nothing to take.
    carousel->SetCurrentIndex(3);
    carousel->SetCurrentIndex(-1);
    EXPECT_EQ(carousel->CurrentIndex(), 0);
    EXPECT_EQ(carousel->Items().Loop(5), 0);
    // Looping gives 0 on an empty ring, but reading an item has nothing to return and throws. The
    // cast marks the unused result as intended.
    EXPECT_THROW(static_cast<void>(carousel->Items()[0]), std::out_of_range);
    Drag({-100, 0});
    carousel->Tick();
    EXPECT_EQ(events, (Events{}));
}

TEST_F(SnappingScrollTest, TheCarouselRingCountsIndicesFromBothEnds) {
    Build({.items = 7, .carousel = true});
    struct Case {
        int index, expected;
    };
    // The result is the index moved by whole rings until it falls within 0 to 6: -15 + 21 = 6 and
    // 20 - 14 = 6. The C++ remainder keeps the sign, -15 % 7 being -1, so a plain % would not do.
    for (Case c : {Case{7, 0}, Case{8, 1}, Case{-1, 6}, Case{-7, 0}, Case{-15, 6}, Case{20, 6}}) {
        carousel->SetCurrentIndex(c.index);
        EXPECT_EQ(carousel->CurrentIndex(), c.expected) << c.index;
        EXPECT_EQ(carousel->Items().Loop(c.index), c.expected) << c.index;
    }
}

TEST_F(SnappingScrollTest, DraggingACarouselPastTheLastItemContinuesWithTheFirstWithoutAJump) {
    Build({.items = 7, .carousel = true});
    carousel->SetIndexInstantly(6);
    RunFor(0.2);
    EXPECT_FLOAT_EQ(Item(0).anchoredPosition.x, 120);  // the first item waits right of the last
    events.clear();

    auto& input = eng::PointerInput::Get();
    input.Down(kScreenCentre);
    Step();
    // Both items are recorded every frame because a jump at the ring's end could be gone again by
    // the last one. Entry i is taken after i + 1 moves, which is why the expected values start at
    // 120 - 10 = 110 and at -10.
    std::vector<float> firstX, lastX;
    for (int i = 1; i <= 12; ++i) {  // 120 pixels to the left, 10 a frame
        input.Move(kScreenCentre + eng::Vector2(-10.0f * static_cast<float>(i), 0));
        Step();
        firstX.push_back(Item(0).anchoredPosition.x);
        lastX.push_back(Item(6).anchoredPosition.x);
    }
    for (size_t i = 0; i < firstX.size(); ++i) {
        EXPECT_NEAR(firstX[i], 110 - 10.0f * static_cast<float>(i), 0.01f) << i;
        EXPECT_NEAR(lastX[i], -10 - 10.0f * static_cast<float>(i), 0.01f) << i;
    }
    EXPECT_EQ(carousel->CurrentVirtualIndex(), 0);
    // The position went round the ring: from the last snap point (720) past the ring's end.
    EXPECT_NEAR(carousel->CurrentPosition(), 0, 0.01f);
    input.Up(kScreenCentre + eng::Vector2(-120, 0));
    Step();
    EXPECT_EQ(carousel->CurrentIndex(), 0);
    EXPECT_EQ(events, (Events{"over 0", "changed 0"}));
}

TEST_F(SnappingScrollTest, NextOnTheLastCarouselItemWrapsToTheFirstTheShortWayRound) {
    Build({.items = 7, .carousel = true});
    carousel->SetIndexInstantly(6);
    RunFor(0.2);
    // The index changes at once while the position glides: 120 forward across the ring's end
    // instead of 720 back.
    carousel->Next();
    EXPECT_EQ(carousel->CurrentIndex(), 0);
    Step();
    // From 720 towards 840 (= 0 round the ring), not back through 600 .. 0.
    EXPECT_GT(carousel->CurrentPosition(), 720);
    // Once past the ring's end at 840 the position is counted from 0 again, so the resting place
    // reads as 0.
    RunFor(1.0);
    EXPECT_NEAR(carousel->CurrentPosition(), 0, carousel->Tollerance);
    EXPECT_NEAR(Item(0).anchoredPosition.x, 0, 0.02f);
    carousel->Previous();
    EXPECT_EQ(carousel->CurrentIndex(), 6);
}

// The two signs are opposite in all four cases: an item right of the centre comes in with a drag
// to the left, and one above it with a drag down.
struct CarouselDirectionCase {
    const char* name;
    ScrollRectDirection direction;
    bool reverse;
    float nextItemSign;  // of item 1's position, with item 0 in the centre
    float dragForNext;   // pointer movement that brings item 1 to the centre
};

class CarouselDirectionTest : public SnappingScrollTest, public ::testing::WithParamInterface<CarouselDirectionCase> {};

TEST_P(CarouselDirectionTest, LaterItemsGoToTheirSideAndADragBringsThemIn) {
    const CarouselDirectionCase& c = GetParam();
    Build({.items = 7, .direction = c.direction, .carousel = true});
    carousel->ReverseOrder = c.reverse;
    Step();
    bool horizontal = c.direction == ScrollRectDirection::Horizontal;
    float next = horizontal ? Item(1).anchoredPosition.x : Item(1).anchoredPosition.y;
    EXPECT_FLOAT_EQ(next, 120 * c.nextItemSign);
    Drag(horizontal ? eng::Vector2(c.dragForNext, 0) : eng::Vector2(0, c.dragForNext), 4);
    EXPECT_EQ(carousel->CurrentIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarouselDirectionTest,
    ::testing::Values(CarouselDirectionCase{"HorizontalRight", ScrollRectDirection::Horizontal, false, +1, -120},
                      CarouselDirectionCase{"HorizontalReversedLeft", ScrollRectDirection::Horizontal, true, -1, 120},
                      CarouselDirectionCase{"VerticalDown", ScrollRectDirection::Vertical, false, -1, 120},
                      CarouselDirectionCase{"VerticalReversedUp", ScrollRectDirection::Vertical, true, +1, -120}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SnappingScrollTest, CarouselItemsShrinkWithTheirDistanceFromTheCentre) {
    Build({.items = 9, .carousel = true, .maxOnSide = 2});
    carousel->ScaleCurve = eng::AnimationCurve::Linear(0, 1, 1, 0.5f);  // by |x| / ViewWidth below
    carousel->ScaleCurve.AddKey({-1, 0.5f, 0.5f, 0.5f});
    carousel->ScaleCurve.AddKey({0, 1, 0, 0});
    Step();
    EXPECT_FLOAT_EQ(ItemScale(0), 1.0f);
    // Each neighbour sits edge to edge with the centre item, scaled at its own centre.
    float s1 = ItemScale(1);
    float x1 = Item(1).anchoredPosition.x;
    EXPECT_LT(s1, 1.0f);
    // Half the centre item plus half the scaled neighbour: a scale of 0.9 would give 60 + 54 =
    // 114.
    EXPECT_NEAR(x1, 60 + 60 * s1, 0.5f);
    EXPECT_NEAR(ItemScale(8), s1, 1e-4f);  // mirrored on the other side
    EXPECT_NEAR(Item(8).anchoredPosition.x, -x1, 0.5f);
    EXPECT_LT(ItemScale(2), s1);
    // Two on each side of item 0 leaves 7, 8, 0, 1 and 2 visible; the other four get scale 0.
    for (int hidden : {3, 4, 5, 6}) EXPECT_EQ(ItemScale(hidden), 0.0f) << hidden;
}

TEST_F(SnappingScrollTest, PageDotsFollowAStripAndSnapOnInstantSets) {
    Build({.dots = true});
    ASSERT_EQ(dots->Indicators().size(), 5u);
    EXPECT_EQ(DotColor(0), kDotOn);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(DotColor(k), kDotOff) << k;
    // Dot k from the left stands for item k.
    auto& row = dots->GetSceneObject();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(&row.Child(static_cast<size_t>(k)), &dots->Indicators()[static_cast<size_t>(k)]->GetSceneObject());

    strip->SetIndexInstantly(3);
    EXPECT_EQ(DotColor(3), kDotOn);
    EXPECT_EQ(DotColor(0), kDotOff);
    EXPECT_TRUE(dots->Indicators()[3]->IsSelected());
    EXPECT_FALSE(dots->Indicators()[0]->IsSelected());
    // No tween may be left on either dot: a fade still running would change the colours after the
    // instant set.
    EXPECT_EQ(eng::Tweens::ActiveCount(*dots->Indicators()[3]->Image), 0);
    EXPECT_EQ(eng::Tweens::ActiveCount(*dots->Indicators()[0]->Image), 0);

    strip->SetIndex(1);  // fades
    // The fade lasts 0.25 s, so both dots are between their colours now and have arrived 0.3 s
    // later.
    RunFor(0.1);
    EXPECT_NE(DotColor(1), kDotOn);
    EXPECT_NE(DotColor(3), kDotOff);
    RunFor(0.3);
    EXPECT_EQ(DotColor(1), kDotOn);
    EXPECT_EQ(DotColor(3), kDotOff);
    EXPECT_EQ(dots->LastIndex(), 1);
}

TEST_F(SnappingScrollTest, PageDotsComeFromAPoolThatGrowsByTen) {
    Build({.items = 12, .dots = true});
    EXPECT_EQ(dots->Indicators().size(), 12u);
    // Twelve dots take two lots of ten. The 8 spare ones stay children of the row, which is why it
    // has 20.
    EXPECT_EQ(dots->IndicatorPool().UsedCount(), 12);
    EXPECT_EQ(dots->IndicatorPool().FreeCount(), 8);
    EXPECT_EQ(dots->GetSceneObject().ChildCount(), 20u);
    EXPECT_EQ(DotColor(0), kDotOn);

    // Fewer items: the dots not needed go back to the pool, inactive.
    for (int i = 11; i >= 3; --i) eng::Destroy(Item(i).GetSceneObject());
    Step();
    strip->Initialize(2);
    Step(2);
    EXPECT_EQ(dots->Indicators().size(), 3u);
    EXPECT_EQ(dots->IndicatorPool().FreeCount(), 17);
    int active = 0;
    for (size_t i = 0; i < dots->GetSceneObject().ChildCount(); ++i) active += dots->GetSceneObject().Child(i).ActiveSelf();
    EXPECT_EQ(active, 3);
    EXPECT_EQ(DotColor(2), kDotOn);
    for (int k : {0, 1}) EXPECT_EQ(DotColor(k), kDotOff) << k;
}

TEST_F(SnappingScrollTest, APageDotIndexOutsideTheDotsIsLoggedAndChangesNothing) {
    Build({.dots = true});
    // The manager's handler is called directly with an index past either end of the five dots.
    // Both values of the flag lead to the same kind of log entry and leave the lit dot as it was.
    dots->OnIndexChanged(7, false);
    dots->OnIndexChanged(-1, true);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info,
                              "[UI] <b>Error</b>: handling Snapping Scroll Rect Indicators (index: 7, lastIndex: 0, count: 5)"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info,
                              "[UI] <b>Error</b>: handling Snapping Scroll Rect Indicators (index: -1, lastIndex: 0, count: 5)"));
    EXPECT_EQ(DotColor(0), kDotOn);
    EXPECT_EQ(dots->LastIndex(), 0);
}

TEST_F(SnappingScrollTest, PageDotsFollowACarouselRoundItsRing) {
    Build({.items = 7, .carousel = true, .dots = true});
    EXPECT_EQ(dots->Indicators().size(), 7u);
    // The carousel loops -1 to 6, the last item of the ring, and the dot of that item lights up.
    carousel->SetIndexInstantly(-1);
    EXPECT_EQ(DotColor(6), kDotOn);
    EXPECT_EQ(DotColor(0), kDotOff);
}

}  // namespace
