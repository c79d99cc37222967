// The overlays of the AR mode: which contexts share the screen, AR scanning and the status text
// derived from the visible set, switching off for power saving, and the one manager.

#include "app/startup/ContextManager.h"

#include <gtest/gtest.h>

#include <map>

#include "app/foundation/DependencyFiller.h"
#include "app/kit/ui/Page.h"
#include "app/scenes/SceneKit.h"
#include "engine/core/Scene.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

// What one context asks of the manager while it is listed. The defaults leave the status text
// visible and scanning allowed, so a row names only what differs.
struct ContextSetup {
    UIContextType type;
    bool hideStatusBar = false;
    bool scanning = true;
};

class ContextManagerTest : public test::EngineFixture {
protected:
    // A scene with one page per context (Car has none) and the manager; frames until it started.
    void Build(std::vector<UIOverride> exceptions = {},
               std::vector<ContextSetup> contexts = {{UIContextType::Audio},
                                                     {UIContextType::Document},
                                                     {UIContextType::QRCode, true, true},
                                                     {UIContextType::Settings, true, false}}) {
        // The two lists are copied into the builder, so it does not depend on the parameters of
        // Build staying alive. Everything else is captured by reference and written back to the
        // fixture.
        engine->Scenes().Define("UI", [&, exceptions, contexts](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<DependencyFiller>().SCOPE = "UI";
            auto& provider = root.Add<ContextManagerReferenceProvider>();
            for (const auto& c : contexts) {
                // Pages begin visible on purpose: only then does finding them hidden after the
                // start prove that the manager hid them.
                auto& page = SceneKit::AddPage(root, std::string(ToString(c.type)), /*shown=*/true);
                pages[c.type] = &page;
                provider.contextUIs.push_back(UIContext{c.type, &page, c.hideStatusBar, c.scanning});
            }
            status = &root.CreateChild("Status");
            provider.statusText = status;
            manager = &root.CreateChild("Contexts").Add<ContextManager>();
            manager->UIShowExeptions = exceptions;
        });
        engine->Scenes().LoadScene("UI");
        Step(2);
    }
    // Shown and Hidden are not opposites: during a fade, at an alpha of 0.5 for example, both are
    // false. Tests therefore wait with Fade first. A type without a page, such as Car, makes at()
    // throw.
    bool Shown(UIContextType type) { return pages.at(type)->canvasGroup->alpha > 0.99f; }
    bool Hidden(UIContextType type) { return pages.at(type)->canvasGroup->alpha < 0.01f; }
    void Fade() { RunFor(0.5); }
    // Returns the types in the order in which they are listed, so comparisons check order and
    // duplicates too.
    std::vector<UIContextType> Active() const {
        std::vector<UIContextType> types;
        for (const auto& c : manager->activeContexts) types.push_back(c.contextType);
        return types;
    }

    std::map<UIContextType, Kit::UI::Page*> pages;
    eng::SceneObject* status = nullptr;
    ContextManager* manager = nullptr;
};

TEST_F(ContextManagerTest, StartsAsTheOneManagerWithEveryPageHiddenAtOnceAndScanningOn) {
    Build();
    EXPECT_EQ(ContextManager::Instance.Get(), manager);
    for (const auto& [type, page] : pages) EXPECT_TRUE(Hidden(type)) << ToString(type);
    EXPECT_TRUE(manager->ARScanningEnabled());
    EXPECT_TRUE(manager->activeContexts.empty());

    // A second manager goes at the end of the frame; the first stays the one.
    auto& second = engine->Scenes().GetSceneByName("UI")->CreateRoot("Second").Add<ContextManager>();
    // The reference turns false once its object is destroyed, which makes the removal testable
    // without touching a dead object.
    eng::Ref<ContextManager> secondRef(&second);
    Step();
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(ContextManager::Instance.Get(), manager);
}

// One list of allowed pairs and whether the audio page survives a document opened over it.
struct PairCase {
    const char* name;
    std::vector<UIOverride> exceptions;
    bool audioStays;
};

class ContextPairTest : public ContextManagerTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ContextPairTest, ShowingADocumentOverTheAudioPageHidesItUnlessThePairIsAllowed) {
    Build(GetParam().exceptions);
    manager->Show(UIContextType::Audio);
    Fade();
    // Without this the test could pass for a page that had never appeared.
    ASSERT_TRUE(Shown(UIContextType::Audio));
    manager->Show(UIContextType::Document);
    Fade();
    EXPECT_TRUE(Shown(UIContextType::Document));
    // Both ends of the fade are checked, so a page stuck half visible fails in either case.
    // IsVisible must agree with what the page shows.
    EXPECT_EQ(Shown(UIContextType::Audio), GetParam().audioStays);
    EXPECT_EQ(Hidden(UIContextType::Audio), !GetParam().audioStays);
    EXPECT_EQ(manager->IsVisible(UIContextType::Audio), GetParam().audioStays);
    EXPECT_TRUE(manager->IsVisible(UIContextType::Document));
}

// A pair works in both directions: Document with Audio and Audio with Document both keep the audio
// page. A pair with a third type has no effect on these two.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ContextPairTest,
    ::testing::Values(PairCase{"NoPair", {}, false},
                      PairCase{"DocumentAudio", {{UIContextType::Document, UIContextType::Audio}}, true},
                      PairCase{"AudioDocument", {{UIContextType::Audio, UIContextType::Document}}, true},
                      PairCase{"OtherPair", {{UIContextType::Audio, UIContextType::Settings}}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ContextManagerTest, AnUnknownTypeLogsOnlyTheAttemptAndChangesNothing) {
    Build();
    manager->Show(UIContextType::Audio);
    Fade();
    bool ran = false;
    // The attempt is logged before the lookup, the find only after it succeeds. The lookup must
    // fail before other contexts are hidden, or Audio would disappear for a page that cannot come.
    manager->Show(UIContextType::Car, "code", [&] { ran = true; });
    Fade();
    EXPECT_TRUE(log->Contains("Trying to show context - Car"));
    EXPECT_FALSE(log->Contains("Context found - Car"));
    EXPECT_TRUE(log->Contains("Context found - Audio"));
    EXPECT_FALSE(ran);
    EXPECT_EQ(Active(), std::vector<UIContextType>{UIContextType::Audio});
    EXPECT_TRUE(Shown(UIContextType::Audio));
}

TEST_F(ContextManagerTest, CallbacksRunWhenTheFadeEndsAndHidingAnInvisibleTypeNeverRunsOne) {
    Build();
    bool shown = false, hidden = false, never = false;
    manager->Show(UIContextType::Audio, "", [&] { shown = true; });
    EXPECT_FALSE(shown) << "the page is still fading in";
    Fade();
    EXPECT_TRUE(shown);
    // Document is not listed, so Hide ends without running the callback. Code that waits for it
    // must not assume that it will come.
    manager->Hide(UIContextType::Document, [&] { never = true; });
    manager->Hide(UIContextType::Audio, [&] { hidden = true; });
    Fade();
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(never);
    EXPECT_TRUE(Hidden(UIContextType::Audio));
    EXPECT_TRUE(manager->activeContexts.empty());
}

TEST_F(ContextManagerTest, AContextThatStopsScanningStopsItUntilItIsHidden) {
    // The pair is needed so that showing the settings leaves Audio listed. Scanning is on only if
    // every listed context allows it: Audio alone gives on, Audio with Settings off, Settings
    // alone off, and an empty list on.
    Build({{UIContextType::Settings, UIContextType::Audio}});
    manager->Show(UIContextType::Audio);
    EXPECT_TRUE(manager->ARScanningEnabled());
    manager->Show(UIContextType::Settings);
    EXPECT_FALSE(manager->ARScanningEnabled());
    manager->Hide(UIContextType::Audio);
    EXPECT_FALSE(manager->ARScanningEnabled()) << "the settings are still up";
    manager->Hide(UIContextType::Settings);
    EXPECT_TRUE(manager->ARScanningEnabled()) << "no context left";
}

// The text is hidden as long as at least one listed context asks for it. QRCode and Settings both
// do and are allowed together, so removing QRCode changes nothing and only removing Settings
// brings the text back. Showing QRCode has already pushed out Audio, which has no pair with it.
TEST_F(ContextManagerTest, TheStatusTextHidesWhileAnyVisibleContextAsksForIt) {
    Build({{UIContextType::QRCode, UIContextType::Settings}});
    manager->Show(UIContextType::Audio);
    EXPECT_TRUE(status->ActiveSelf());
    manager->Show(UIContextType::QRCode);
    EXPECT_FALSE(status->ActiveSelf());
    manager->Show(UIContextType::Settings);
    manager->Hide(UIContextType::QRCode);
    EXPECT_FALSE(status->ActiveSelf()) << "the settings hide it too";
    manager->Hide(UIContextType::Settings);
    EXPECT_TRUE(status->ActiveSelf());
}

TEST_F(ContextManagerTest, TurningOffKeepsOrHidesTheOverlaysAndTurningOnOnlyAllowsScanning) {
    Build({{UIContextType::Audio, UIContextType::Document}});
    manager->Show(UIContextType::Audio);
    manager->Show(UIContextType::Document);
    Fade();
    // With true the overlays stay on screen and only scanning stops.
    manager->TurnOff(true);
    EXPECT_FALSE(manager->ARScanningEnabled());
    Fade();
    EXPECT_TRUE(Shown(UIContextType::Audio));
    EXPECT_TRUE(Shown(UIContextType::Document));
    EXPECT_FALSE(log->Contains("Hiding - Audio"));

    // With false the pages vanish without a fade, yet both contexts remain listed. The list
    // records what their owners opened, not what is on screen at the moment.
    manager->TurnOff(false);
    EXPECT_TRUE(Hidden(UIContextType::Audio)) << "at once, without a fade";
    EXPECT_TRUE(Hidden(UIContextType::Document));
    EXPECT_TRUE(log->Contains("Hiding - Audio"));
    EXPECT_TRUE(log->Contains("Hiding - Document"));
    EXPECT_EQ(Active(), (std::vector<UIContextType>{UIContextType::Audio, UIContextType::Document}));

    manager->TurnOn();
    EXPECT_TRUE(manager->ARScanningEnabled());
    Fade();
    EXPECT_TRUE(Hidden(UIContextType::Audio)) << "turning on shows no page";

    // A show after turning off recomputes scanning from the contexts.
    manager->TurnOff(true);
    // Both listed contexts allow scanning, so the recompute turns it on again even though TurnOn
    // was not called.
    manager->Show(UIContextType::Audio);
    EXPECT_TRUE(manager->ARScanningEnabled());
}

// Contexts hidden by TurnOff(false) stay listed: their owners still close them with Hide, and until
// then a listed context without scanning keeps scanning off at the next recompute.
TEST_F(ContextManagerTest, ContextsHiddenByTurningOffStayListedUntilTheirOwnersHideThem) {
    // The pair keeps Settings listed when QRCode is shown. Otherwise that show would remove it and
    // the recompute would find nothing to keep scanning off.
    Build({{UIContextType::Settings, UIContextType::QRCode}});
    manager->Show(UIContextType::Settings);  // scanning off while it is visible
    Fade();
    manager->TurnOff(false);
    manager->TurnOn();
    ASSERT_TRUE(Hidden(UIContextType::Settings));
    // TurnOn switches scanning on without consulting the list, so it is on here although Settings
    // is listed. The next Show does consult it and switches scanning off again.
    EXPECT_TRUE(manager->ARScanningEnabled());
    manager->Show(UIContextType::QRCode);
    EXPECT_FALSE(manager->ARScanningEnabled()) << "the hidden settings are still listed";
    // IsVisible answers from the list, so it is true for a page that is currently hidden.
    EXPECT_TRUE(manager->IsVisible(UIContextType::Settings));

    int closed = 0;
    manager->Hide(UIContextType::Settings, [&] { ++closed; });
    EXPECT_EQ(closed, 1) << "its page is hidden already: the callback runs at once";
    // Hide takes Settings off the list and recomputes. Only QRCode is left, and it allows
    // scanning.
    EXPECT_TRUE(manager->ARScanningEnabled());
    EXPECT_EQ(Active(), std::vector<UIContextType>{UIContextType::QRCode});
}

TEST_F(ContextManagerTest, ShowingAVisibleTypeAgainListsItOnceSoOneHideHidesIt) {
    Build();
    int callbacks = 0;
    manager->Show(UIContextType::Audio, "", [&] { ++callbacks; });
    Fade();
    // The second show still runs its callback, giving two in all, but adds no second entry. With a
    // duplicate, one Hide would leave the type listed and IsVisible true.
    manager->Show(UIContextType::Audio, "", [&] { ++callbacks; });
    Fade();
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(Active(), std::vector<UIContextType>{UIContextType::Audio});
    manager->Hide(UIContextType::Audio);
    Fade();
    EXPECT_FALSE(manager->IsVisible(UIContextType::Audio));
    EXPECT_TRUE(Hidden(UIContextType::Audio));
}

}  // namespace
