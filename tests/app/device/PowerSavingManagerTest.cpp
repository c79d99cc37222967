// Power saving: it comes on only once AR runs (AR stopped, scanning off, camera button dimmed,
// overlay and status message shown) and goes off by restarting AR; toggles while AR is starting,
// a switch-off that cancels a pending switch-on, a switch-off while AR runs, the overlays kept or
// hidden, and the manager found through the registry.

#include "app/device/PowerSavingManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/ar/ARManager.h"
#include "app/foundation/DI.h"
#include "app/foundation/DependencyFiller.h"
#include "app/kit/ui/Page.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_StatusText.h"
#include "app/startup/ContextManager.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

// What a canvas group shows and lets through.
struct GroupState {
    float alpha;
    bool interactable;
    bool blocksRaycasts;
    bool operator==(const GroupState&) const = default;
};

// Copies the three values out, so a whole group can be compared in one EXPECT_EQ and a failure
// shows all of them together.
GroupState StateOf(const eng::CanvasGroup& group) { return {group.alpha, group.interactable, group.blocksRaycasts}; }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// GroupState. Without it a failed comparison would print raw bytes.
void PrintTo(const GroupState& s, std::ostream* os) {
    *os << "{alpha " << s.alpha << ", interactable " << s.interactable << ", blocksRaycasts " << s.blocksRaycasts
        << "}";
}

constexpr GroupState kButtonUsable{1.0f, true, true};
// Dimmed still means visible, at alpha 0.2, but the button takes no input; the hidden overlay
// below differs from it only in its alpha of 0.
constexpr GroupState kButtonDimmed{0.2f, false, false};
constexpr GroupState kOverlayHidden{0.0f, false, false};
constexpr GroupState kOverlayShown{1.0f, true, true};

// Builds the two scenes and gives the tests shared checks for the on and off states. The raw
// pointers refer to objects owned by the current engine, so they are valid only after Build and
// must be filled again whenever a test replaces the engine.
class PowerSavingTest : public test::EngineFixture {
protected:
    // The shell with its camera button, overlay and status line ("UI"), and AR with its rig, the
    // contexts (a document page shown) and the manager ("Main").
    void Build(bool uiFirst = true) {
        engine->Scenes().Define("UI", [this](eng::SceneBuilder& s) {
            auto& canvas = s.Object("Canvas");
            canvas.Add<eng::Canvas>();
            canvas.Add<eng::RectTransform>();
            // The providers on their own object with the filler, as in the app: the shell registers
            // itself.
            auto& references = s.Object("UIReferences");
            auto& provider = references.Add<ContextManagerReferenceProvider>();
            document = &SceneKit::AddPage(canvas, "Document", /*shown=*/true);
            // Scanning on beside it, so that only power saving turns it off.
            provider.contextUIs = {UIContext{UIContextType::Document, document, true, true}};
            references.Add<DependencyFiller>().SCOPE = "UI";
            auto& shell = SceneKit::UiObject(canvas, "App");
            app = &shell.Add<UI_App>();
            auto& button = SceneKit::UiObject(shell, "CaptureButton");
            app->CameraButton = &button.Add<eng::CanvasGroup>();
            auto& overlay = SceneKit::UiObject(shell, "PowerSavingOverlay");
            auto& overlayGroup = overlay.Add<eng::CanvasGroup>();
            // The overlay starts out equal to kOverlayHidden, so ExpectOff holds before power
            // saving has ever touched it.
            overlayGroup.alpha = 0;
            overlayGroup.interactable = false;
            overlayGroup.blocksRaycasts = false;
            app->PowerSavingOverlay = &overlayGroup;
            auto& statusObject = SceneKit::UiObject(shell, "StatusText");
            status = &statusObject.Add<UI_StatusText>();
            status->app = app;
            status->localizeEvent = &statusObject.Add<eng::LocalizeStringEvent>();
            status->defaultMessage = StatusTextMessage(0, {SceneKit::kUiTable, "Status_Default"});
            status->powerSavingMessage = StatusTextMessage(50, {SceneKit::kUiTable, "Status_PowerSaving"});
            app->UI_StatusText = status;
        });
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("AR");
            rig = &s.Object("XR Origin");
            ar = &root.CreateChild("ARManager").Add<ARManager>();
            ar->arRoot = rig;
            contexts = &root.CreateChild("Contexts").Add<ContextManager>();
            manager = &root.CreateChild("PowerSaving").Add<PowerSavingManager>();
            manager->ARManager = ar;
            manager->ContextManager = contexts;
        });
        // Either scene may load first, because the manager has to find the shell in both orders.
        // The pointers above are used only once both scenes are loaded.
        if (uiFirst) engine->Scenes().LoadScene("UI");
        engine->Scenes().LoadScene("Main");
        if (!uiFirst) engine->Scenes().LoadScene("UI");
        Step(2);
        // The default message is put on the stack by hand, so the line has something to fall back
        // to and the stack holds two entries while power saving is on.
        status->AddToStack(status->defaultMessage);
        contexts->Show(UIContextType::Document);
        RunFor(0.5);
        // Waits for the document to be fully shown, so that a later drop in alpha can only come
        // from power saving. ASSERT_ macros return from the function they are in, which is why
        // Build must return void.
        ASSERT_GT(document->canvasGroup->alpha, 0.99f);
    }
    // AR starts and sets its targets up: it reports Initialized only at the end.
    void ARStarting() {
        // InitializeAR(false) leaves Initialized set at once, so the flag is cleared again to
        // imitate a start in progress. The rig stays active meanwhile.
        ar->InitializeAR(false);
        ar->SetInitialized(false);
    }
    void ARReady() { ar->SetInitialized(true); }
    // On the stack once, and the one the line shows.
    bool MessageShown() const {
        const auto& stack = status->Stack();
        // Exactly one entry counts as listed. A duplicate gives a count of 2 and listed becomes
        // false, which then disagrees with the line still showing the message and fails the check
        // below.
        bool listed = std::count(stack.begin(), stack.end(), &status->powerSavingMessage) == 1;
        bool shown = status->localizeEvent->StringReference == status->powerSavingMessage.Text;
        EXPECT_EQ(listed, shown);
        return listed;
    }
    // Checks only the manager and the shell. AR may be starting or running while power saving is
    // off, so each test checks Initialized, the rig and scanning itself where they matter.
    void ExpectOff(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(manager->SavingEnabled());
        EXPECT_EQ(StateOf(*app->CameraButton), kButtonUsable);
        EXPECT_EQ(StateOf(*app->PowerSavingOverlay), kOverlayHidden);
        EXPECT_FALSE(MessageShown());
    }
    // Covers AR and the shell together, and needs app, status and contexts to be set. The
    // PowerSavingReady check matters because AR is now stopped: another switch-on has to wait
    // until AR runs again.
    void ExpectOn(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(manager->SavingEnabled());
        EXPECT_FALSE(ar->Initialized()) << "stopping AR clears Initialized";
        EXPECT_FALSE(manager->PowerSavingReady());
        EXPECT_FALSE(rig->ActiveSelf());
        EXPECT_FALSE(contexts->ARScanningEnabled());
        EXPECT_EQ(StateOf(*app->CameraButton), kButtonDimmed);
        EXPECT_EQ(StateOf(*app->PowerSavingOverlay), kOverlayShown);
        EXPECT_TRUE(MessageShown());
    }

    ARManager* ar = nullptr;
    eng::SceneObject* rig = nullptr;
    ContextManager* contexts = nullptr;
    PowerSavingManager* manager = nullptr;
    Kit::UI::Page* document = nullptr;
    UI_App* app = nullptr;
    UI_StatusText* status = nullptr;
};

TEST_F(PowerSavingTest, OnItsFirstFrameItIsRegisteredAndFindsTheShellWhicheverSceneCameFirst) {
    for (bool uiFirst : {true, false}) {
        SCOPED_TRACE(uiFirst ? "UI first" : "Main first");
        // The old engine is destroyed before the new one is made. Assigning directly would
        // construct the second while the first was still alive.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        Build(uiFirst);
        EXPECT_EQ(DI::TryGet<PowerSavingManager>(), manager);
        EXPECT_EQ(manager->UI_App.Get(), app);
        // A missing shell or a second registration would show up as a warning, so an empty list
        // confirms that neither load order caused trouble.
        EXPECT_TRUE(log->Texts(eng::LogLevel::Warning).empty()) << ::testing::PrintToString(log->Texts());
    }
}

TEST_F(PowerSavingTest, StoppingARClearsInitializedAndSwitchingOffRestartsIt) {
    Build();
    ar->InitializeAR(false);
    ASSERT_TRUE(ar->Initialized());
    // Stops AR directly, without the manager, to pin down what power saving relies on: StopAR both
    // clears Initialized and deactivates the rig.
    ar->StopAR();
    EXPECT_FALSE(ar->Initialized());
    EXPECT_FALSE(rig->ActiveSelf());

    // AR has to run again first, since a switch-on requested while it is stopped would only wait.
    // With AR running, TurnOnPowerSaving takes effect within the call, so no Step is needed before
    // ExpectOn.
    ar->InitializeAR(false);
    manager->TurnOnPowerSaving(true);
    ExpectOn("on");
    manager->TurnOffPowerSaving();
    ExpectOff("off");
    EXPECT_TRUE(ar->Initialized()) << "restarted without setting the targets up again";
    EXPECT_TRUE(rig->ActiveSelf());
    EXPECT_TRUE(contexts->ARScanningEnabled());
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

TEST_F(PowerSavingTest, TogglingWhileARIsStartingShowsNothingUntilARRunsThenComesOn) {
    Build();
    ARStarting();
    manager->TogglePowerSaving();
    // A whole second passes without AR becoming ready, which shows that the request waits for the
    // Initialized flag and does not time out into switching on.
    RunFor(1);
    ExpectOff("AR still starting");
    EXPECT_TRUE(rig->ActiveSelf());
    EXPECT_TRUE(contexts->ARScanningEnabled());

    ARReady();
    // One frame is enough for the waiting request to notice that AR is ready.
    Step();
    ExpectOn("AR ready");
    EXPECT_GT(document->canvasGroup->alpha, 0.99f) << "the toggle keeps the overlays";
    EXPECT_TRUE(contexts->IsVisible(UIContextType::Document));

    manager->TogglePowerSaving();
    // Switching off is immediate: no frame passes between the toggle and this check.
    ExpectOff("toggled again");
    EXPECT_TRUE(ar->Initialized());
}

TEST_F(PowerSavingTest, TwoTogglesBeforeARRunsComeOnOnce) {
    Build();
    ARStarting();
    manager->TogglePowerSaving();
    Step();
    // Power saving is still off here, so the second toggle is another request to switch on and
    // does not cancel the first.
    manager->TogglePowerSaving();
    Step();
    ExpectOff("AR still starting");
    ARReady();
    RunFor(0.5);
    ExpectOn("AR ready");
    // The log count shows that the switch ran once for the two requests. The stack size confirms
    // it: 1 default message plus 1 power-saving message makes 2, where a repeated push would give
    // 3.
    EXPECT_EQ(log->Count("[PowerSaving] On: AR stopped"), 1);
    EXPECT_EQ(status->Stack().size(), 2u) << "the default message and the power-saving one";
}

TEST_F(PowerSavingTest, SwitchingOffWhileOffAndARRunsChangesNothing) {
    Build();
    ar->InitializeAR(false);
    manager->TurnOffPowerSaving();
    Step();
    ExpectOff("off");
    EXPECT_TRUE(ar->Initialized());
    EXPECT_TRUE(rig->ActiveSelf());
    EXPECT_TRUE(contexts->ARScanningEnabled());
    // The end state alone could not tell a call that did nothing from one that restarted AR, since
    // AR runs in both cases. The absent log line settles it.
    EXPECT_FALSE(log->Contains("[PowerSaving] Off: AR restarted"));
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

TEST_F(PowerSavingTest, ASwitchOffCancelsAPendingSwitchOnAlsoWhileARIsStarting) {
    Build();
    ARStarting();
    manager->TurnOnPowerSaving(true);
    Step();
    // Power saving has not come on yet, so the call has nothing to undo except the waiting
    // request. If that survived, ARReady would trigger it within the next half second.
    manager->TurnOffPowerSaving();  // the document closed before AR ran
    ARReady();
    RunFor(0.5);
    ExpectOff("AR ready");
    EXPECT_TRUE(ar->Initialized());
    EXPECT_TRUE(rig->ActiveSelf());
}

// A narrated document asks twice (the document, then its commentary's page): the second request
// waits for AR, which only runs again after the switch-off. It must not bring power saving back.
TEST_F(PowerSavingTest, ASwitchOnRequestedWhileOnDoesNotComeBackAfterTheSwitchOff) {
    Build();
    ar->InitializeAR(false);
    manager->TurnOnPowerSaving(true);
    Step();
    // Asked while already on and AR stopped, so this request cannot be served now. It is still
    // waiting when the switch-off below restarts AR, the very condition it waits for.
    manager->TurnOnPowerSaving(true);
    RunFor(0.5);
    ExpectOn("asked twice");
    EXPECT_EQ(log->Count("[PowerSaving] On: AR stopped"), 1);

    manager->TurnOffPowerSaving();
    // Half a second gives a leftover request several frames in which to act; checking straight
    // after the switch-off would miss a late return.
    RunFor(0.5);
    ExpectOff("switched off");
    EXPECT_TRUE(ar->Initialized());
    EXPECT_TRUE(rig->ActiveSelf());
}

TEST_F(PowerSavingTest, TheOverlaysAreKeptOrHiddenAtOnceAsAsked) {
    struct Case {
        bool keepOverlays;
        bool documentShown;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.keepOverlays ? "kept" : "hidden");
        // Each case needs a fresh engine, because the first leaves AR stopped and power saving on.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        Build();
        ar->InitializeAR(false);
        manager->TurnOnPowerSaving(c.keepOverlays);
        ExpectOn("on");
        // Read in the same frame as the call, so a fade would still be near its starting alpha of
        // 1 and fail the hidden case. Comparing against 0.99 turns the alpha into a yes or no that
        // serves both cases.
        EXPECT_EQ(document->canvasGroup->alpha > 0.99f, c.documentShown) << "without a fade";
        EXPECT_TRUE(contexts->IsVisible(UIContextType::Document)) << "the context stays listed";
    }
}

// Only the AR side exists here: no UI scene is loaded and the manager gets no ContextManager.
// ExpectOn and ExpectOff would dereference the null app and contexts, so the checks are written
// out.
TEST_F(PowerSavingTest, WithoutTheShellItStillStopsAndRestartsAR) {
    engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
        rig = &s.Object("XR Origin");
        ar = &s.Object("ARManager").Add<ARManager>();
        ar->arRoot = rig;
        manager = &s.Object("PowerSaving").Add<PowerSavingManager>();
        manager->ARManager = ar;
    });
    engine->Scenes().LoadScene("Main");
    Step(2);
    ar->InitializeAR(false);
    manager->TogglePowerSaving();
    EXPECT_TRUE(manager->SavingEnabled());
    EXPECT_FALSE(rig->ActiveSelf());
    manager->TogglePowerSaving();
    EXPECT_FALSE(manager->SavingEnabled());
    EXPECT_TRUE(rig->ActiveSelf());
    // The missing shell and contexts must be tolerated silently in both directions, not merely
    // survived with errors in the log.
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

}  // namespace
