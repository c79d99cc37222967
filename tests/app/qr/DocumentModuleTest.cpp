// Documents: the text split into introduction and details, the English stand-in for an empty
// translation, the title, the link button and its refusals, the narration through the audio
// module, the analytics of opening and closing, documents with nothing to show, and power saving
// while the page is up.

#include "app/qr/DocumentModule.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/qr/AudioModule.h"
#include "app/screens/UI_Document.h"
#include "engine/core/Time.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "tests/app/qr/QRContentFixture.h"

namespace qr_test {
namespace {

class DocumentModuleTest : public QRContentFixture {
protected:
    // A fatal failure in the base SetUp leaves only that function, so the check stops here before
    // the pointers it should have set are used.
    void SetUp() override {
        QRContentFixture::SetUp();
        if (HasFatalFailure()) return;
        // The modules are wired by hand in this callback. The audio module is added first because
        // the document module needs its address, and both get the same power saving object, so a
        // narrated document acts on one shared state.
        BuildAndDownload([this](eng::SceneObject& modules) {
            audioModule = &modules.Add<QRHarbor::AudioModule>();
            documentModule = &modules.Add<QRHarbor::DocumentModule>();
            documentModule->audioModule = audioModule;
            documentModule->webManager = web;
            documentModule->contentStreamingManager = streaming;
            audioModule->PowerSavingManager = powerSaving;
            documentModule->PowerSavingManager = powerSaving;
        });
        // `at` throws if no document page is registered, and the cast gives null if the page has
        // another type. The assertion then ends the setup before a test can use the pointer.
        documentPage = dynamic_cast<UI_Document*>(pages.at(UIContextType::Document));
        ASSERT_NE(documentPage, nullptr);
    }
    // Selects the code and runs frames until the document page is up.
    void Open(const std::string& id) {
        // The wait ends at once if the page is already up, so tests that go from one document to
        // the next call SelectText and wait for the new text instead. A failed assertion here
        // returns only from Open, not from the calling test.
        qr->SelectText(id);
        ASSERT_TRUE(RunUntil([&] { return documentPage->canvasGroup->alpha > 0.99f; }))
            << ::testing::PrintToString(log->Texts());
    }
    std::string Body() const { return document->documentText->text; }
    std::string MoreInfo() const { return document->documentMoreInfoText->text; }
    // The title is read from the label on the page, not from the record, so it shows what the
    // localisation has really delivered. Body and title have separate localised strings, which is
    // why tests wait for them separately.
    std::string Title() const { return titleLabel->GetComponent<eng::Text>()->text; }

    QRHarbor::AudioModule* audioModule = nullptr;
    QRHarbor::DocumentModule* documentModule = nullptr;
    UI_Document* documentPage = nullptr;
};

// No code has been selected when these checks run, so the bindings must come from the start of the
// scene and not from opening a document.
TEST_F(DocumentModuleTest, TheProviderFindsTheTitleBindingAndTheLinkButtonOnItsFirstFrame) {
    EXPECT_EQ(document->documentTitle.Get(), titleLabel->GetComponent<eng::LocalizeStringEvent>());
    EXPECT_EQ(document->externalVideoLinkButton.Get(), linkButton->GetComponent<eng::Button>());
    EXPECT_EQ(MoreInfo(), "");
}

TEST_F(DocumentModuleTest, ATextWithDetailsIsSplitAndBothPartsAreTrimmed) {
    Open("A12");
    EXPECT_EQ(Body(), "Úvod k listině.");
    EXPECT_EQ(MoreInfo(), "Podrobnosti o pečeti.");
    EXPECT_TRUE(document->documentMoreInfoTitle->ActiveSelf());
    EXPECT_EQ(Title(), "Listina");
    EXPECT_TRUE(document->documentTitleContainer->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(document->externalVideoLinkContainer->GetSceneObject().ActiveSelf());
    // The background of the record is not among the downloaded content: the document opens anyway.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[DocumentModule] The background "
                                                      "background_old_paper_texture.jpg did not load; the "
                                                      "document opens without it"));
    EXPECT_TRUE(contexts->IsVisible(UIContextType::Document));
    EXPECT_FALSE(contexts->ARScanningEnabled()) << "the document context stops scanning";
}

// A12 is opened first so that the details and their heading are filled. On a fresh page this test
// could pass even if nothing cleared the previous document's details.
TEST_F(DocumentModuleTest, ATextWithoutDetailsGoesWholeAndHidesTheMoreInfoTitle) {
    Open("A12");
    qr->SelectText("A1");
    // The page is still up from A12, so its alpha says nothing about the change; the new body text
    // is the sign that A1 has arrived.
    ASSERT_TRUE(RunUntil([&] { return Body() == "Věž bez podrobností."; }));
    EXPECT_EQ(MoreInfo(), "");
    EXPECT_FALSE(document->documentMoreInfoTitle->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return Title() == "Věž"; }));
}

TEST_F(DocumentModuleTest, AnEmptyTranslationShowsTheEnglishText) {
    Open("E9");
    ASSERT_TRUE(RunUntil([&] { return Body() == "The town burnt in 1666."; })) << Body();
    // The English text comes from an override on the string reference of this one field, not from
    // a change of the visitor's language. The title has its own reference and so needs its own
    // override, checked below.
    EXPECT_EQ(document->documentLocalizedText->StringReference.LocaleOverride, std::optional<std::string>("en"));
    ASSERT_TRUE(RunUntil([&] { return Title() == "The Great Fire"; })) << Title();
    EXPECT_EQ(document->documentTitle->StringReference.LocaleOverride, std::optional<std::string>("en"));

    // The next document starts without the override.
    qr->SelectText("A12");
    ASSERT_TRUE(RunUntil([&] { return Body() == "Úvod k listině."; }));
    // An override left behind would show A12 in English, so the reference itself is checked as
    // well as the Czech text.
    EXPECT_FALSE(document->documentLocalizedText->StringReference.LocaleOverride.has_value());
    ASSERT_TRUE(RunUntil([&] { return Title() == "Listina"; }));
}

TEST_F(DocumentModuleTest, OpeningReportsQrOpenedAndClosingThePageReportsTheTimeItWasOpen) {
    // Taken before the selection, because the reported time counts from there. The 1 ms tolerance
    // below leaves no room for a clock that starts after the page has faded in.
    const double start = eng::Time::Seconds();
    Open("A12");
    auto opened = EventsNamed("qrOpened");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["params"]["qrContent"], "A12");
    EXPECT_EQ(opened[0]["params"]["selectedLocale"], "cs");
    EXPECT_TRUE(EventsNamed("qrClosed").empty());

    RunFor(3);
    const double end = eng::Time::Seconds();
    documentPage->Close();
    // No frame runs between Close and these checks: the event, the log line, the cleared content
    // and the reset start time must all be there when the call returns.
    auto closed = EventsNamed("qrClosed");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["params"]["qrContent"], "A12");
    EXPECT_NEAR(closed[0]["params"]["qrWatchTime"].get<double>(), end - start, 1e-3);
    EXPECT_TRUE(log->Contains("A12 is deselected"));
    EXPECT_FALSE(qr->CurrentContent);
    EXPECT_EQ(qr->qrDocumentStartTime, 0);
    // The hiding of the page takes some frames, unlike the report above, so the visibility is
    // checked after half a second.
    RunFor(0.5);
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Document));
    documentPage->Close();  // a second close of the same page closes nothing more
    EXPECT_EQ(EventsNamed("qrClosed").size(), 1u);
}

TEST_F(DocumentModuleTest, TheLinkButtonOpensOnlyWebLinks) {
    Open("doc-link");
    ASSERT_TRUE(document->externalVideoLinkContainer->GetSceneObject().ActiveSelf());
    document->externalVideoLinkButton->onClick.Invoke();
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://video.brodec.example/v1"});

    qr->SelectText("doc-badlink");
    // Counting a second qrOpened shows that the new document has opened. The page was up already,
    // so Open's wait on the alpha would not tell the two documents apart.
    ASSERT_TRUE(RunUntil([&] { return EventsNamed("qrOpened").size() == 2; }));
    // Both documents share this button. If the first listener were still attached, the click would
    // open the video again and the count would be 2.
    document->externalVideoLinkButton->onClick.Invoke();
    EXPECT_EQ(Opened().size(), 1u) << "the earlier link's listener is gone and the file link is refused";
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[WebManager] Not opening \"file:///etc/passwd\": only http and https links are opened"));
}

TEST_F(DocumentModuleTest, ADocumentWithNothingToShowOpensNothingAndIsDeselected) {
    // Open would fail here, as it waits for a page that must not come. Half a second of frames
    // gives a page opened late the chance to show up in the checks.
    qr->SelectText("doc-empty");
    RunFor(0.5);
    EXPECT_FALSE(qr->CurrentContent);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[DocumentModule] doc-empty has no text, title or picture; nothing opens"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[QRContentManager] doc-empty has nothing to show and is deselected"));
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Document));
    EXPECT_TRUE(EventsNamed("qrOpened").empty());
}

TEST_F(DocumentModuleTest, ANarratedDocumentPlaysItsCommentaryBesideThePage) {
    Open("doc-narrated");
    // The clip is part of the condition because the page can be visible before the player has one,
    // and the name is read through that pointer below.
    ASSERT_TRUE(RunUntil([&] { return contexts->IsVisible(UIContextType::Audio) && player->Clip(); }));
    EXPECT_TRUE(contexts->IsVisible(UIContextType::Document));
    EXPECT_EQ(player->Clip()->name, "Clockmaker CZ");
    // Closing the commentary leaves the document open.
    contexts->Hide(UIContextType::Audio);
    RunFor(0.5);
    // Asserted first, since the next line reads the id through this reference and would fail badly
    // if closing the commentary had deselected the document.
    ASSERT_TRUE(qr->CurrentContent);
    EXPECT_EQ(qr->CurrentContent->id, "doc-narrated");
}

TEST_F(DocumentModuleTest, PowerSavingIsOnWhileTheDocumentIsUpHoweverItsPageGoes) {
    // One way for the page to go, with the name that a failure prints. The lambdas hold `this`,
    // which stays valid as they run inside the test.
    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"its close control", [this] { documentPage->Close(); }},
        // Opening a link hides the document's page through the module.
        {"another content", [this] { qr->SelectText("ext-shop"); }},
        {"another overlay", [this] { contexts->Show(UIContextType::QRCode); }},
    };
    // The three cases share one scene, so each starts from what the last one left. That works
    // because each ends with the page faded out, which makes the next Open wait for a real
    // opening.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // AR is brought up first, so that its stop under power saving and its return after the
        // close can both be seen.
        ar->InitializeAR(false);
        Open("A12");
        ASSERT_TRUE(RunUntil([&] { return powerSaving->SavingEnabled(); }));
        EXPECT_FALSE(ar->Initialized());
        EXPECT_FALSE(contexts->ARScanningEnabled());
        EXPECT_TRUE(contexts->IsVisible(UIContextType::Document));

        c.close();
        ASSERT_TRUE(RunUntil([&] { return documentPage->canvasGroup->alpha < 0.01f; }));
        EXPECT_FALSE(powerSaving->SavingEnabled());
        EXPECT_TRUE(ar->Initialized());
        // In the link case the current content may be another one or none by now. The check
        // accepts both and refuses only A12; the null test must come first.
        EXPECT_FALSE(qr->CurrentContent && qr->CurrentContent->id == "A12") << "the document is deselected";
    }
}

TEST_F(DocumentModuleTest, ANarratedDocumentComesOnOnceAndItsCloseSwitchesOff) {
    ar->InitializeAR(false);
    Open("doc-narrated");
    // Both pages ask for power saving. Waiting until the audio page is fully up makes sure that
    // the second request has had its turn before the log lines are counted.
    ASSERT_TRUE(RunUntil([&] { return contexts->IsVisible(UIContextType::Audio) && audioPage->canvasGroup->alpha > 0.99f; }));
    RunFor(0.5);
    EXPECT_TRUE(powerSaving->SavingEnabled());
    // Saving being on is not enough: a switch-on still pending from the second page could fire
    // after the close, so none may be waiting.
    EXPECT_FALSE(powerSaving->AboutToEnable());
    EXPECT_EQ(log->Count("[PowerSaving] On: AR stopped"), 1u);

    documentPage->Close();
    // One second lets a delayed switch-on appear; the unchanged count of 1 below shows that none
    // came.
    RunFor(1);
    EXPECT_FALSE(powerSaving->SavingEnabled());
    EXPECT_TRUE(ar->Initialized());
    EXPECT_FALSE(contexts->IsVisible(UIContextType::Audio)) << "the commentary closes with its document";
    EXPECT_EQ(log->Count("[PowerSaving] On: AR stopped"), 1u) << "no switch-on after the close";
}

}  // namespace
}  // namespace qr_test
