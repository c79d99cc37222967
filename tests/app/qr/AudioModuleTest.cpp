// Audio commentaries: the clip fetched and the Audio context shown once it has loaded, no
// "qrOpened" for audio, "qrClosed" with the time since the last document start, a content
// without a clip, a late close of the page's previous content, and power saving around the page.

#include "app/qr/AudioModule.h"

#include <gtest/gtest.h>

#include "app/qr/DocumentModule.h"
#include "engine/core/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "tests/app/qr/QRContentFixture.h"

namespace qr_test {
namespace {

// Drives audio commentaries from selecting a code to closing their page, with the audio module
// wired to the fixture's player and power saving, and to a document module beside it. A selection
// fetches the clip and then shows the Audio context; hiding that context deselects the content and
// reports qrClosed. Loading and fading take frames, so the helpers run the engine until the state
// they wait for is reached. The power saving tests must start AR first, because saving only comes
// on while it runs.
class AudioModuleTest : public QRContentFixture {
protected:
    void SetUp() override {
        QRContentFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the build would go on with a broken fixture.
        if (HasFatalFailure()) return;
        BuildAndDownload([this](eng::SceneObject& modules) {
            audioModule = &modules.Add<QRHarbor::AudioModule>();
            audioModule->audioPlayer = player;
            audioModule->PowerSavingManager = powerSaving;
            auto& documents = modules.Add<QRHarbor::DocumentModule>();
            // The audio module is added first because the document module is given a pointer to
            // it.
            documents.audioModule = audioModule;
            documents.webManager = web;
        });
    }
    // The placeholder lets a missing content be compared as text instead of dereferencing null.
    std::string Current() const { return qr->CurrentContent ? qr->CurrentContent->id : "<none>"; }
    bool PageUp() const { return audioPage->canvasGroup->alpha > 0.99f; }
    // Selects the code and runs frames until its commentary is loaded and the page is up.
    void Play(const std::string& id, const std::string& clip) {
        qr->SelectText(id);
        // The clip's name is compared because the player may still hold the previous commentary's
        // clip. A failed assertion leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(RunUntil([&] { return player->Clip() && player->Clip()->name == clip && PageUp(); }))
            << ::testing::PrintToString(log->Texts());
    }
    // The visitor closes the audio page.
    void ClosePage() {
        contexts->Hide(UIContextType::Audio);
        // Hiding fades the page out over some frames, so the close is complete only when its alpha
        // is nearly zero.
        ASSERT_TRUE(RunUntil([&] { return audioPage->canvasGroup->alpha < 0.01f; }));
    }

    // AR runs, so that power saving can come on.
    void ARRuns() { ar->InitializeAR(false); }
    bool Saving() const { return powerSaving->SavingEnabled(); }

    QRHarbor::AudioModule* audioModule = nullptr;
};

TEST_F(AudioModuleTest, ACommentaryOpensNoQrOpenedAndItsCloseCountsFromTimeZeroWithoutADocument) {
    Play("audio-clock", "Clockmaker CZ");
    EXPECT_EQ(Current(), "audio-clock");
    EXPECT_TRUE(contexts->IsVisible(UIContextType::Audio));
    EXPECT_TRUE(EventsNamed("qrOpened").empty());
    RunFor(1);
    // Read before the page is closed; the 0.25 s tolerance below covers the small difference to
    // the moment the event is made.
    const double closedAt = eng::Time::Seconds();
    ClosePage();
    EXPECT_TRUE(log->Contains("audio-clock is deselected"));
    EXPECT_EQ(Current(), "<none>");
    auto closed = EventsNamed("qrClosed");
    // Fatal, since the lines below index the first event.
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["params"]["qrContent"], "audio-clock");
    // No document was opened: the watch time runs from 0, which is the engine's whole run.
    EXPECT_NEAR(closed[0]["params"]["qrWatchTime"].get<double>(), closedAt, 0.25);
}

TEST_F(AudioModuleTest, ACommentaryAfterADocumentCountsFromTheDocumentsStart) {
    // Keeps the document's start well away from time zero. Counting from zero would then be at
    // least 2 s too long, and counting from the commentary's own start at least 1 s too short,
    // both far outside the 0.25 s tolerance.
    RunFor(2);
    const double documentStart = eng::Time::Seconds();
    qr->SelectText("A12");
    ASSERT_TRUE(RunUntil([&] { return EventsNamed("qrOpened").size() == 1; }));
    RunFor(1);
    Play("audio-clock", "Clockmaker CZ");
    RunFor(1);
    const double closedAt = eng::Time::Seconds();
    ClosePage();
    auto closed = EventsNamed("qrClosed");
    ASSERT_EQ(closed.size(), 1u) << "the document was replaced, not closed";
    EXPECT_EQ(closed[0]["params"]["qrContent"], "audio-clock");
    EXPECT_NEAR(closed[0]["params"]["qrWatchTime"].get<double>(), closedAt - documentStart, 0.25);
}

TEST_F(AudioModuleTest, AnAudioContentWithoutAClipOpensNothingAndKeepsItsReticle) {
    qr->SelectText("audio-silent");
    EXPECT_EQ(Current(), "<none>");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[QRContentManager] audio-silent has nothing to show and is deselected"));
    // Gives a page that should not come the time to appear before its absence is checked.
    RunFor(0.5);
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Audio));
    EXPECT_FALSE(player->Clip());
    EXPECT_TRUE(EventsNamed("qrClosed").empty());
}

TEST_F(AudioModuleTest, ALateCloseOfThePreviousCommentaryDoesNotCloseTheNextOne) {
    Play("audio-clock", "Clockmaker CZ");
    // Selected without waiting, so the second commentary is current while the first one's page is
    // still up.
    qr->SelectText("audio-market");
    // The first commentary's page finishes closing after the second one was opened, before its
    // page came up.
    audioPage->HideInstantly();
    EXPECT_EQ(Current(), "audio-market");
    ASSERT_TRUE(RunUntil([&] { return player->Clip() && player->Clip()->name == "Market Day CZ" && PageUp(); }));
    EXPECT_EQ(Current(), "audio-market");
    EXPECT_FALSE(log->Contains("audio-market is deselected"));
    // Neither content is logged as deselected: the first was replaced, and the late close must not
    // be taken for the second.
    EXPECT_FALSE(log->Contains("audio-clock is deselected"));

    ClosePage();
    EXPECT_TRUE(log->Contains("audio-market is deselected"));
    auto closed = EventsNamed("qrClosed");
    // A single event for the whole run, so the replaced commentary reported no close of its own.
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["params"]["qrContent"], "audio-market");
}

TEST_F(AudioModuleTest, HidingBeforeTheClipHasLoadedClosesAtOnceAndThePageNeverComes) {
    qr->SelectText("audio-clock");
    // Called on the module directly, as there is no page yet whose closing could end the content.
    audioModule->HideContent();
    EXPECT_TRUE(log->Contains("audio-clock is deselected"));
    EXPECT_EQ(Current(), "<none>");
    // Leaves time for the pending clip to arrive; its arrival must neither show the page nor
    // report a second close.
    RunFor(1);
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Audio));
    EXPECT_EQ(EventsNamed("qrClosed").size(), 1u);
}

TEST_F(AudioModuleTest, ACommentaryAnnouncesPowerSavingSwitchesItOnWhenItsPageIsUpAndOffWhenClosed) {
    ARRuns();
    qr->SelectText("audio-clock");
    // The announcement is raised by the selection itself, while saving waits for the page.
    EXPECT_TRUE(powerSaving->AboutToEnable()) << "announced as the page starts to come";
    EXPECT_FALSE(Saving());
    // Selects the same code once more before its page is up, then waits for it; the checks below
    // hold after that repeated selection.
    Play("audio-clock", "Clockmaker CZ");
    EXPECT_TRUE(Saving());
    EXPECT_FALSE(powerSaving->AboutToEnable());
    EXPECT_FALSE(ar->Initialized()) << "AR is stopped";
    EXPECT_FALSE(contexts->ARScanningEnabled());
    EXPECT_TRUE(contexts->IsVisible(UIContextType::Audio)) << "the overlays are kept";

    ClosePage();
    EXPECT_FALSE(Saving());
    EXPECT_TRUE(ar->Initialized()) << "AR runs again";
    EXPECT_TRUE(log->Contains("audio-clock is deselected"));
}

TEST_F(AudioModuleTest, AHiddenPageKeepsPowerSavingOnWhileAnotherAudioPageIsAnnounced) {
    ARRuns();
    Play("audio-clock", "Clockmaker CZ");
    ASSERT_TRUE(Saving());
    // Set by hand in place of a real second selection, so the close sees an announcement that no
    // page of its own will clear.
    powerSaving->SetAboutToEnable(true);  // another audio page is on its way
    ClosePage();
    EXPECT_TRUE(log->Contains("audio-clock is deselected"));
    // With the announcement pending, the close still deselects the content but leaves saving on
    // and AR stopped.
    EXPECT_TRUE(Saving());
    EXPECT_FALSE(ar->Initialized());
}

TEST_F(AudioModuleTest, ANextCommentaryKeepsPowerSavingOnUntilItsOwnPageCloses) {
    ARRuns();
    Play("audio-clock", "Clockmaker CZ");
    qr->SelectText("audio-market");
    EXPECT_TRUE(powerSaving->AboutToEnable());
    ASSERT_TRUE(RunUntil([&] { return player->Clip() && player->Clip()->name == "Market Day CZ" && PageUp(); }));
    EXPECT_TRUE(Saving());
    EXPECT_FALSE(powerSaving->AboutToEnable());
    // Checked before the close, because that one does restart AR.
    EXPECT_EQ(log->Count("[PowerSaving] Off: AR restarted"), 0u) << "no restart between the two";
    ClosePage();
    EXPECT_FALSE(Saving());
    EXPECT_TRUE(ar->Initialized());
}

TEST_F(AudioModuleTest, ACommentaryClosedBeforeItsPageCameWithdrawsItsAnnouncement) {
    ARRuns();
    qr->SelectText("audio-clock");
    ASSERT_TRUE(powerSaving->AboutToEnable());
    audioModule->HideContent();
    // Left standing, the announcement would make a later close keep saving on, as in the test with
    // another announced page.
    EXPECT_FALSE(powerSaving->AboutToEnable());
    RunFor(1);
    EXPECT_FALSE(Saving());
    EXPECT_TRUE(ar->Initialized());

    // A later commentary's close switches power saving off again.
    Play("audio-market", "Market Day CZ");
    ASSERT_TRUE(Saving());
    ClosePage();
    EXPECT_FALSE(Saving());
}

}  // namespace
}  // namespace qr_test
