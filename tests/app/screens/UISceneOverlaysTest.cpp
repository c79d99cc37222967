// The "UI" scene's overlays of the AR mode as the "Main" scene finds them: the contexts with their
// pages and scanning flags, the module references, the reticles at their stable paths and the
// pages hidden until their contexts show them.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/ar/UI_ReticlesManager.h"
#include "app/foundation/DI.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRContentManager.h"
#include "app/qr/QRManager.h"
#include "app/qr/AudioModuleReferenceProvider.h"
#include "app/qr/DocumentModuleReferenceProvider.h"
#include "app/scenes/AppScenes.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_AudioPlayer.h"
#include "app/screens/UI_Document.h"
#include "app/startup/ContextManager.h"
#include "app/startup/ContextManagerReferenceProvider.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

class UISceneOverlaysTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The scenes are registered before they can be loaded by name, and the UI scene goes first
        // because the Main scene looks for its overlays. Two frames pass before the references are
        // asked for.
        AppScenes::Register(engine->Scenes());
        engine->Scenes().LoadScene(AppScenes::kUI);
        engine->Scenes().LoadScene(AppScenes::kMain);
        Step(2);
        refs = DI::TryGet<ContextManagerReferenceProvider>();
        ASSERT_NE(refs, nullptr);
        // Indexes the contexts by type for the tests. If a type were listed twice, the later entry
        // would replace the earlier one.
        for (const auto& context : refs->contextUIs) contexts[context.contextType] = context;
    }
    eng::SceneObject* Find(const std::string& path) { return eng::PointerInput::FindByPath(*engine, path); }

    ContextManagerReferenceProvider* refs = nullptr;
    std::map<UIContextType, UIContext> contexts;
};

TEST_F(UISceneOverlaysTest, ContextsNameTheirPagesAndWhetherScanningGoesOn) {
    struct Expected {
        UIContextType type;
        const char* path;
        bool scanning;
    };
    // The question after a found code is the only one of these contexts that leaves scanning on.
    const Expected expected[] = {{UIContextType::Audio, "Canvas/AudioPlayer", false},
                                 {UIContextType::QRCode, "Canvas/QRConfirm", true},
                                 {UIContextType::Document, "Canvas/Document", false},
                                 {UIContextType::Settings, "Canvas/Settings", false}};
    for (const auto& e : expected) {
        // Checked first because at() throws for a type that is missing, which would end the test
        // without naming the type.
        ASSERT_TRUE(contexts.count(e.type)) << ToString(e.type);
        const auto& context = contexts.at(e.type);
        ASSERT_NE(context.page.Get(), nullptr) << ToString(e.type);
        // Compares addresses, so the page has to sit on the very object at that path.
        EXPECT_EQ(&context.page->GetSceneObject(), Find(e.path)) << e.path;
        EXPECT_EQ(context.ARScanningEnabled, e.scanning) << ToString(e.type);
        // Hidden, and letting taps through, until the context shows it.
        EXPECT_LT(context.page->canvasGroup->alpha, 0.01f) << e.path;
        EXPECT_FALSE(context.page->canvasGroup->blocksRaycasts) << e.path;
    }
    // The context holds its page by a more general type. The cast gives null for a page of another
    // class, so this checks what is really behind the reference.
    EXPECT_NE(dynamic_cast<UI_AudioPlayer*>(contexts.at(UIContextType::Audio).page.Get()), nullptr);
    EXPECT_NE(dynamic_cast<UI_Document*>(contexts.at(UIContextType::Document).page.Get()), nullptr);
    EXPECT_NE(refs->statusText.Get(), nullptr);
    // The shell reaches the audio player the modules use.
    ASSERT_NE(UI_App::Instance.Get(), nullptr);
    // It has to be the same player, not a second one, or the shell and the audio module would act
    // on different pages.
    EXPECT_EQ(UI_App::Instance->UI_AudioPlayer.Get(), contexts.at(UIContextType::Audio).page.Get());
    EXPECT_NE(UI_App::Instance->UI_FilterOptions.Get(), nullptr);
    EXPECT_NE(UI_App::Instance->UI_SettingsPanel.Get(), nullptr);

    auto* manager = ContextManager::Instance.Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->refs.Get(), refs);
    // One context lets scanning go on and the next does not, so the answer has to change from true
    // to false with the context shown. Both checks come without a frame in between, so the flag
    // must follow at once.
    manager->Show(UIContextType::QRCode);
    EXPECT_TRUE(manager->ARScanningEnabled());
    manager->Show(UIContextType::Document);
    EXPECT_FALSE(manager->ARScanningEnabled());
    // The page itself needs time to fade in, unlike the flag, so its alpha is read only after half
    // a second.
    RunFor(0.5);
    EXPECT_GT(contexts.at(UIContextType::Document).page->canvasGroup->alpha, 0.99f);
}

// The modules get their pages through the two providers, so a reference left empty there would
// leave a module with nothing to fill.
TEST_F(UISceneOverlaysTest, ModulesReachTheDocumentAndAudioPages) {
    auto* document = DI::TryGet<DocumentModuleReferenceProvider>();
    auto* audio = DI::TryGet<AudioModuleReferenceProvider>();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->audioPage.Get(), contexts.at(UIContextType::Audio).page.Get());
    EXPECT_NE(document->documentContent.Get(), nullptr);
    EXPECT_NE(document->documentBackground.Get(), nullptr);
    EXPECT_NE(document->documentImage.Get(), nullptr);
    EXPECT_NE(document->documentText.Get(), nullptr);
    EXPECT_NE(document->documentLocalizedText.Get(), nullptr);
    EXPECT_NE(document->documentMoreInfoTitle.Get(), nullptr);
    EXPECT_NE(document->documentMoreInfoText.Get(), nullptr);
    // Found below their containers on the provider's first frame.
    EXPECT_NE(document->documentTitle.Get(), nullptr);
    EXPECT_NE(document->externalVideoLinkButton.Get(), nullptr);
    // A link button that is merely present is not enough; it has to be the one inside the
    // document's link container.
    EXPECT_EQ(&document->externalVideoLinkButton->GetSceneObject(), Find("Canvas/Document/Content/LinkContainer/Link"));
}

TEST_F(UISceneOverlaysTest, ReticlesHaveStablePaths) {
    auto* reticles = Find("Canvas/Reticles");
    ASSERT_NE(reticles, nullptr);
    auto* manager = reticles->GetComponent<UI_ReticlesManager>();
    ASSERT_NE(manager, nullptr);
    // The reticles are all made beforehand, as many as MaxReticles says, and the loop below relies
    // on that number.
    ASSERT_EQ(manager->AllReticles.size(), static_cast<std::size_t>(manager->MaxReticles));
    for (int i = 0; i < manager->MaxReticles; ++i) {
        // The names count from 0, so the last one is MaxReticles - 1.
        auto* reticle = Find("Canvas/Reticles/Reticle " + std::to_string(i));
        ASSERT_NE(reticle, nullptr) << i;
        // With no code in view every reticle is there but switched off.
        EXPECT_FALSE(reticle->ActiveSelf()) << i;
    }
    EXPECT_NE(manager->QRManager.Get(), nullptr);
    EXPECT_NE(manager->QRContentManager.Get(), nullptr);
    EXPECT_NE(Find("Canvas/QRConfirm/Open"), nullptr);
}

TEST_F(UISceneOverlaysTest, AFollowedCodeGetsAReticleThatOpensItWhenTapped) {
    auto* qr = DI::TryGet<QRHarbor::QRManager>();
    auto* contents = DI::TryGet<QRHarbor::QRContentManager>();
    // The order matters: each manager is checked for null before its own fields are read, and the
    // rest of the test uses all four.
    ASSERT_TRUE(qr && contents && qr->qrTracker && qr->MainCamera);
    std::vector<std::string> selected;
    // Collects every text that is reported, so the last check sees a repeated report as well as a
    // wrong one.
    contents->OnQRSelected.Add([&selected](const std::string& text) { selected.push_back(text); });

    // A 12 cm code one metre in front of the camera, as the tracker keeps it.
    const std::string text = "https://brodec.example/qr/DOC-1";
    QRHarbor::QRMarkerInfo marker(text, 4);
    marker.width = 0.12f;
    auto* main = engine->Scenes().GetSceneByName(AppScenes::kMain);
    auto& code = main->CreateRoot("Code");
    auto& camera = qr->MainCamera->GetSceneObject().GetTransform();
    // The forward direction has length one, so adding it to the camera's position puts the code
    // exactly one metre away.
    code.GetTransform().localPosition = camera.Position() + camera.Forward();
    // The quarter turn about the x axis is applied on top of the camera's rotation, so the code
    // keeps the same angle to the view however the camera stands.
    code.GetTransform().localRotation = camera.Rotation() * eng::Quaternion::Euler({-90, 0, 0});
    code.GetTransform().localScale = {0.12f, 0.12f, 0.12f};
    marker.object = &code;
    // The local values can serve as the pose because the code is a root object: with no parent,
    // local and world coordinates are the same.
    marker.pose = {code.GetTransform().localPosition, code.GetTransform().localRotation};
    // The tracker's list keeps its own copy, so the marker's width, object and pose all have to be
    // filled in by now.
    qr->qrTracker->activeQRCodes.emplace(marker.content, marker);
    Step(2);

    auto* reticle = Find("Canvas/Reticles/Reticle 0");
    ASSERT_NE(reticle, nullptr);
    ASSERT_TRUE(reticle->ActiveSelf());
    // One code takes one reticle, and it is the first; the next one has to stay switched off.
    EXPECT_FALSE(Find("Canvas/Reticles/Reticle 1")->ActiveSelf());
    // The context appears just because a code is followed, before anything is tapped.
    EXPECT_TRUE(ContextManager::Instance->IsVisible(UIContextType::QRCode));
    // 100000 / 60 degrees * 0.12 m / 1 m.
    EXPECT_NEAR(reticle->GetComponent<eng::RectTransform>()->sizeDelta.x, 200.0f, 0.5f);

    // TapPath tells whether the tap could be made on that object. The effect is checked only after
    // the following frame, which delivers it.
    ASSERT_TRUE(eng::PointerInput::Get().TapPath("Canvas/Reticles/Reticle 0"));
    Step();
    // Exactly one entry with the full text of the code: the tap selects the code that the reticle
    // stands for, and does so once.
    ASSERT_EQ(selected, std::vector<std::string>{text});
}

}  // namespace
