// The settings panel in the app's scenes: opened from the shell as its context, the gallery per
// platform, the product's site and other addresses through the link rule, clearing the stored
// choices behind a question, the sound switch and the language switches.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/LocalizationHelper.h"
#include "app/device/AudioManager.h"
#include "app/foundation/DI.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_AudioToggleAnim.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/startup/ContextManager.h"
#include "engine/core/Platform.h"
#include "engine/core/PreferenceStore.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/native/NativeServices.h"
#include "engine/ui/Text.h"
#include "tests/app/screens/ShellFixture.h"

namespace {

// The system's link handler of a phone: it opens what it is given.
class RecordingUrlOpener final : public eng::UrlOpener {
public:
    // Keeps a reference, so the addresses land in the fixture's own vector. That vector has to
    // stay alive for as long as the opener can be called.
    explicit RecordingUrlOpener(std::vector<std::string>& openedIn) : opened(openedIn) {}
    bool Open(const std::string& url) override {
        // The handler reports success whatever it is given, so a refusal seen in a test comes from
        // the panel's own rule and not from here.
        opened.push_back(url);
        return true;
    }

private:
    std::vector<std::string>& opened;
};

class SettingsPanelTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the code below would go on to use an app pointer that may be null.
        if (HasFatalFailure()) return;
        // The service takes ownership of the opener, while the recorded addresses stay with the
        // fixture, where the tests can read and clear them.
        eng::NativeServices::Get().SetUrls(std::make_unique<RecordingUrlOpener>(opened));
        settings = app->UI_SettingsPanel.Get();
        ASSERT_NE(settings, nullptr);
    }
    // Goes through the shell's button rather than calling the panel, so the tests that use it also
    // cover the way in. The half second gives the page time to report itself as shown.
    void OpenSettings() {
        ShowShell();
        Tap("Canvas/App/SettingsButton");
        RunFor(0.5);
        ASSERT_TRUE(settings->Page->CurrentState());
    }

    UI_SettingsPanel* settings = nullptr;
    std::vector<std::string> opened;
};

TEST_F(SettingsPanelTest, TheShellOpensThePanelAsItsContextAndItsCloseButtonHidesIt) {
    OpenSettings();
    ASSERT_NE(ContextManager::Instance.Get(), nullptr);
    EXPECT_TRUE(ContextManager::Instance->IsVisible(UIContextType::Settings));
    Tap("Canvas/Settings/Close");
    RunFor(0.5);
    EXPECT_FALSE(ContextManager::Instance->IsVisible(UIContextType::Settings));
    EXPECT_FALSE(settings->Page->CurrentState());
}

TEST_F(SettingsPanelTest, TheGalleryOpensPerPlatform) {
    struct Case {
        const char* platform;
        std::vector<std::string> opened;
        // Null where the opened address is the whole proof. The platforms that open no address are
        // told apart by their log line instead.
        const char* logged;
    };
    const Case cases[] = {
        {"iOS", {"photos-redirect://"}, nullptr},
        {"Android", {}, "[UI] Gallery: starting an activity android.intent.action.VIEW of type image/*"},
        {"Debug", {}, "[UI] Gallery: the platform Debug has no gallery to open"},
    };
    for (const auto& c : cases) {
        // The opener appends, so without this the address of the iOS case would still be there
        // when Android expects an empty list.
        opened.clear();
        eng::Platform::State().platformName = c.platform;
        settings->OpenGallery();
        EXPECT_EQ(opened, c.opened) << c.platform;
        if (c.logged) {
            EXPECT_TRUE(log->Contains(c.logged)) << c.platform;
        }
    }
}

TEST_F(SettingsPanelTest, AddressesLeaveOnlyAsWebLinks) {
    struct Case {
        std::string address;
        std::string opened;  // empty: refused
    };
    const Case cases[] = {
        {"https://museum.example/visit", "https://museum.example/visit"},
        {"museum.example/tickets", "https://museum.example/tickets"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        opened.clear();
        // The return value has to agree with the outcome: true when an address went out, false
        // when it was refused.
        EXPECT_EQ(UI_SettingsPanel::CreateCubeAt(c.address), !c.opened.empty()) << c.address;
        // An empty expectation becomes an empty list, not a list holding an empty string, so a
        // call to the opener with "" would also fail the test.
        EXPECT_EQ(opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened})
            << c.address;
    }
    EXPECT_EQ(log->Count("[UI] Not opening \"javascript:alert(1)\": only http and https links are opened"), 1);

    opened.clear();
    OpenSettings();
    Tap("Canvas/Settings/About");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], settings->aboutAppUrl);
    // The comparison above would hold for whatever address the panel is set up with, so the scheme
    // of that address is checked separately.
    EXPECT_TRUE(opened[0].starts_with("https://"));
}

TEST_F(SettingsPanelTest, ClearingTheDataAsksFirstAndDeletesOnlyTheStoredChoices) {
    // All the keys are stored beforehand, so that a missing key later on means it was deleted.
    // PhotoTutorialSeen and selected-locale are the two that must survive.
    for (const char* key : {"Language", "Filter", "Premium", "MapUnlocked", "PhotoTutorialSeen"})
        eng::Prefs::SetInt(key, 1);
    eng::Prefs::SetString("selected-locale", "cs");
    OpenSettings();
    Tap("Canvas/Settings/ClearData");
    RunFor(0.5);
    ASSERT_NE(settings->ClearDataPopup.Get(), nullptr);
    EXPECT_TRUE(settings->ClearDataPopup->CurrentState());
    EXPECT_TRUE(eng::Prefs::HasKey("Language")) << "nothing goes before the answer";

    Tap("Canvas/Settings/ClearDataPopup/Cancel");
    RunFor(0.5);
    EXPECT_FALSE(settings->ClearDataPopup->CurrentState());
    EXPECT_TRUE(eng::Prefs::HasKey("Language"));

    // Asking a second time after Cancel also shows that a cancelled question can be opened again.
    Tap("Canvas/Settings/ClearData");
    RunFor(0.5);
    Tap("Canvas/Settings/ClearDataPopup/Confirm");
    RunFor(0.5);
    for (const char* key : {"Language", "Filter", "Premium", "MapUnlocked"})
        EXPECT_FALSE(eng::Prefs::HasKey(key)) << key;
    // Reading the values back, and not just the keys, shows that the clearing neither removed nor
    // reset what it should leave alone.
    EXPECT_EQ(eng::Prefs::GetInt("PhotoTutorialSeen"), 1);
    EXPECT_EQ(eng::Prefs::GetString("selected-locale"), "cs");
    EXPECT_FALSE(settings->ClearDataPopup->CurrentState());
}

TEST_F(SettingsPanelTest, TheSoundRowTogglesTheSoundAndRedrawsItsLabel) {
    OpenSettings();
    auto* audio = DI::TryGet<AudioManager>();
    ASSERT_NE(audio, nullptr);
    auto* speaker = settings->UI_AudioToggleAnim.Get();
    ASSERT_NE(speaker, nullptr);
    EXPECT_FALSE(audio->IsMuted());
    Tap("Canvas/Settings/Sound");
    // Tap runs a single frame, so both the mute and the new label have to be in place by the end
    // of the frame that delivers the tap.
    EXPECT_TRUE(audio->IsMuted());
    // The texts are crossed: while the sound is muted the row shows unmutedText, and once it is on
    // again it shows mutedText.
    EXPECT_EQ(speaker->localizeEvent->StringReference, speaker->unmutedText);
    Tap("Canvas/Settings/Sound");
    EXPECT_FALSE(audio->IsMuted());
    EXPECT_EQ(speaker->localizeEvent->StringReference, speaker->mutedText);
}

TEST_F(SettingsPanelTest, TheLanguageSwitchesSelectTheirLanguage) {
    OpenSettings();
    // The switches only prove something if the start is known: from English, the tap on cs has to
    // change the locale.
    ASSERT_EQ(LocalizationHelper::GetCurrentLocale(), "en");
    Tap("Canvas/Settings/Languages/Toggle cs");
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "cs");
    // The choice is also stored as a number, and Czech is stored as 1.
    EXPECT_EQ(eng::Prefs::GetInt("Language"), 1);
    Tap("Canvas/Settings/Languages/Toggle en");
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "en");
    Tap("Canvas/Settings/Languages/Toggle cs");
    // The status line, hidden under the panel, shows the new language once the panel closes.
    Tap("Canvas/Settings/Close");
    // The text is compared only after the panel has had time to close, and it is the Czech one
    // because the last switch tapped was cs.
    RunFor(0.5);
    EXPECT_EQ(app->AppStatusText->text, "Hledejte QR kód u exponátů");
}

}  // namespace
