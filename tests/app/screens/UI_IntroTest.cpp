/*
 * Drives the intro from its start page to the hand-over to the AR or map mode, checking the
 * current page, the list of completed stages and the log. A test first writes preferences and the
 * server availability, then launches, taps through the intro's handlers and lets time run with
 * RunFor. That order matters, because the choice between the modes is made from those values as
 * the visitor leaves the start or language page. Permission answers, download events and errors
 * then arrive as later inputs and decide which page may follow. Smaller tests cover the background
 * position, the language switches, the text helpers and what is registered once the scenes are
 * created.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "app/data/LocalizationHelper.h"
#include "app/foundation/DI.h"
#include "app/foundation/DateTimeHelper.h"
#include "engine/content/ContentSystem.h"
#include "engine/content/Sha256.h"
#include "engine/core/Engine.h"
#include "engine/core/Platform.h"
#include "engine/core/PreferenceStore.h"
#include "app/screens/UI_Init_Background.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/RectTransform.h"
#include "engine/native/NativeServices.h"
#include "tests/app/screens/IntroFixture.h"
#include "tests/support/ServerProcess.h"

namespace {

using eng::PermissionAnswer;
using S = IntroStage;
using Stages = std::vector<IntroStage>;

class UI_IntroTest : public test::IntroFixture {
protected:
    // Sets the one input from which the intro tells inside from outside when neither a forced mode
    // nor an override date decides it.
    void InMuseum(bool inside) {
        delivery->localServerAvailability = inside ? FlexibleContentDelivery::ServerAvailability::Available
                                                   : FlexibleContentDelivery::ServerAvailability::Unavailable;
    }
    // Launches a returning visitor (language known) and leaves the start page at once.
    void LaunchReturning(bool inside) {
        // Must be written before the tap below: with Language at 1 the tap goes straight to the
        // mode decision, and without it the language page opens first.
        eng::Prefs::SetInt("Language", 1);
        Launch([&] { InMuseum(inside); });
        intro->OnStartClicked();
    }
};

TEST_F(UI_IntroTest, AFirstVisitorGoesThroughEveryPageInOrder) {
    Launch([&] { InMuseum(true); });
    EXPECT_EQ(stages, Stages{S::Initialized});
    EXPECT_EQ(Current(), intro->StartPage.Get());
    // The picture's position follows width * (0.5 - progress), so progress 0 gives half the width,
    // 0.25 a quarter of it and 1 minus half of it. The later background checks in this test use
    // the same relation.
    EXPECT_FLOAT_EQ(BackgroundX(), kBackgroundWidth / 2);

    // The start page leaves by itself after about three seconds. The checks at 2.9 s and 3.1 s
    // bracket that moment without depending on the exact frame.
    RunFor(2.9);
    EXPECT_EQ(stages, Stages{S::Initialized});
    RunFor(0.2);
    EXPECT_EQ(stages, (Stages{S::Initialized, S::StartClicked}));
    EXPECT_EQ(Current(), intro->LanguageSelect.Get());
    RunFor(3.1);
    EXPECT_NEAR(BackgroundX(), kBackgroundWidth / 4, 0.01);  // 0.25 of the slide

    // Choosing a language stores it and moves the switches, but the page stays until
    // OnLanguageSelected confirms it. Only then is the mode decided, here AR because the server is
    // available.
    languageSettings->SelectLanguage("cs");
    intro->OnLanguageSelected();
    EXPECT_EQ(eng::Prefs::GetInt("Language"), 1);
    EXPECT_TRUE(log->Contains("In Museum = True"));
    EXPECT_EQ(stages.back(), S::ARModeSelected);
    EXPECT_EQ(Current(), intro->Microphone.Get());
    EXPECT_TRUE(intro->languageSelected);

    OpenMain();
    // Each permission page needs some time before its answer counts, so the microphone and the
    // camera get separate waits. A granted microphone opens the camera page, and a granted camera
    // opens the loading page because the content is still missing.
    RunFor(1.25);
    EXPECT_EQ(stages.back(), S::MicGranted);
    EXPECT_EQ(Current(), intro->Camera.Get());
    RunFor(2.3);
    EXPECT_EQ(stages.back(), S::CamGranted);
    EXPECT_EQ(Current(), intro->Loading.Get());
    EXPECT_TRUE(log->Contains("Downloading hasn't finished yet"));
    RunFor(3.1);
    EXPECT_NEAR(BackgroundX(), -kBackgroundWidth / 2, 0.01);

    // 0.425 is 42.5 percent, and the half is rounded up to 43.
    downloader->onARContentDownloadProgress.Invoke(0.425f);
    EXPECT_EQ(progressText->text, "43%");
    // The flag is set before the event, as the two belong together: the event hands over when the
    // loading page is already up, and the flag is what a later arrival at that page finds.
    downloader->ContentDownloaded = true;
    downloader->onARContentDownloadFinish.Invoke();
    EXPECT_EQ(StagesSince(0), (Stages{S::Initialized, S::StartClicked, S::ARModeSelected, S::MicGranted,
                                      S::CamGranted, S::ScanCompleted, S::IntroFinished}));
    EXPECT_EQ(intro->currentStage, S::IntroFinished);
    // The hand-over fades one page out and the other in, so both states are read only after half a
    // second.
    RunFor(0.5);
    EXPECT_FALSE(intro->Page->CurrentState());
    EXPECT_TRUE(app->Page->CurrentState());
    EXPECT_EQ(requester->Requests(),
              (std::vector<std::string>{"android.permission.RECORD_AUDIO", "android.permission.CAMERA"}));
}

TEST_F(UI_IntroTest, AReturningVisitorInsideSkipsTheLanguagePageAndEndsOnStartClicked) {
    eng::Prefs::SetString("selected-locale", "de");
    LaunchReturning(true);
    // StartClicked comes last because the tap decides the mode first and reports its own stage
    // afterwards. ARModeSelected is therefore nested inside the tap, and currentStage ends on
    // StartClicked although the microphone page is already open.
    EXPECT_EQ(stages, (Stages{S::Initialized, S::ARModeSelected, S::StartClicked}));
    EXPECT_EQ(intro->currentStage, S::StartClicked);
    EXPECT_EQ(Current(), intro->Microphone.Get());
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "de");
    // The skipped language page leaves the switches on the restored locale.
    EXPECT_FALSE(toggles[0]->IsOn());
    EXPECT_TRUE(toggles[2]->IsOn());
}

TEST_F(UI_IntroTest, ATapOnTheStartPageCancelsTheAutomaticAdvance) {
    Launch();
    // The tap comes at 1 s, before the automatic advance is due at about 3 s. The following five
    // seconds run well past that point, so a timer left running would report StartClicked a second
    // time.
    RunFor(1);
    intro->OnStartClicked();
    RunFor(5);
    EXPECT_EQ(Count(S::StartClicked), 1u);
    EXPECT_EQ(Current(), intro->LanguageSelect.Get());
}

TEST_F(UI_IntroTest, TheTicketsButtonOpensOnlyAWebAddress) {
    Launch();
    auto& opener = dynamic_cast<eng::LoggingUrlOpener&>(eng::NativeServices::Get().Urls());
    // An address with another scheme must leave the opener untouched and log a warning. The second
    // press shows that the refusal leaves no lasting block.
    intro->ticketsUrl = "javascript:alert(1)";
    intro->OnGetTicketsPressed();
    EXPECT_TRUE(opener.Opened().empty());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[UI] The tickets address is not a web address; nothing opened"));
    intro->ticketsUrl = "https://museum.example/tickets";
    intro->OnGetTicketsPressed();
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"https://museum.example/tickets"});
}

// One row of the mode decision: the stored preferences and server state that go in, and the page
// and preference that must come out. The name also becomes the suffix of the generated test, so it
// has to be unique and made of letters, digits or underscores.
struct ModeCase {
    const char* name;
    bool inMuseum;
    int overrideHours;  // 0: no override date; 99: an unreadable one
    const char* forceMode;
    bool mapUnlocked;
    const char* expectedPage;  // "Microphone", "LoadingMap" or "InMuseumIntroPage"
    // A recognised FORCEMODE value is used up by the decision and its key removed, while an
    // unknown value stays stored. Rows that never set the key expect false as well.
    bool forceModeKept;
};

class ModeDecisionTest : public UI_IntroTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeDecisionTest, ChoosesTheMode) {
    const ModeCase& c = GetParam();
    // All preferences are in place before LaunchReturning, whose tap on the start page makes the
    // decision at once.
    eng::Prefs::SetInt("MapUnlocked", c.mapUnlocked ? 1 : 0);
    if (*c.forceMode) eng::Prefs::SetString("FORCEMODE", c.forceMode);
    if (c.overrideHours == 99) {
        eng::Prefs::SetString("WIFI-OverrideDate", "next tuesday");
    } else if (c.overrideHours != 0) {
        // The date is built from the engine's clock, the one the tests advance, so an offset of 1
        // lies an hour ahead and -1 an hour back whatever the real time is.
        auto now = eng::Engine::Current().Clock().Now();
        now.utc += std::chrono::hours(c.overrideHours);
        eng::Prefs::SetString("WIFI-OverrideDate", Tools::DateTimeHelper::FormatRoundTrip(now));
    }
    LaunchReturning(c.inMuseum);
    auto* page = Current();
    // Stops here when no page is current, since the next line dereferences the pointer.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetSceneObject().Name(), c.expectedPage);
    EXPECT_EQ(eng::Prefs::HasKey("FORCEMODE"), c.forceModeKept);
    // The page for visitors outside is not a mode, so no mode stage may appear between the launch
    // and the tap.
    if (std::string(c.expectedPage) == "InMuseumIntroPage") {
        EXPECT_EQ(stages, (Stages{S::Initialized, S::StartClicked}));
    }
    // AR mode reports its stage immediately, map mode only after a two-second wait. Counting after
    // 2.1 s covers both and also proves that the other mode was not reported late.
    RunFor(2.1);
    bool ar = std::string(c.expectedPage) == "Microphone";
    bool map = std::string(c.expectedPage) == "LoadingMap";
    EXPECT_EQ(Count(S::ARModeSelected), ar ? 1u : 0u);
    EXPECT_EQ(Count(S::MapModeSelected), map ? 1u : 0u);
}

// The rows show the precedence. A known forced mode wins over everything: MAP opens the map
// although the visitor is inside and the map is locked, and AR wins although the visitor is
// outside with the map unlocked. Next, an override date still ahead counts as being inside.
// Without it the server decides, and outside the unlocked flag picks between the map and the
// museum page. A past or unreadable date and an unknown forced value change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeDecisionTest,
    ::testing::Values(ModeCase{"InsideAR", true, 0, "", false, "Microphone", false},
                      ModeCase{"OutsideLocked", false, 0, "", false, "InMuseumIntroPage", false},
                      ModeCase{"OutsideUnlocked", false, 0, "", true, "LoadingMap", false},
                      ModeCase{"OverrideAhead", false, 1, "", true, "Microphone", false},
                      ModeCase{"OverridePast", false, -1, "", false, "InMuseumIntroPage", false},
                      ModeCase{"OverrideUnreadable", false, 99, "", false, "InMuseumIntroPage", false},
                      ModeCase{"ForceMapWhenLocked", true, 0, "MAP", false, "LoadingMap", false},
                      ModeCase{"ForceAROutside", false, 0, "AR", true, "Microphone", false},
                      ModeCase{"ForceUnknownKept", false, 0, "VR", false, "InMuseumIntroPage", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UI_IntroTest, CameraGrantedAfterTheDownloadHandsOverAtOnceWithoutCamGranted) {
    LaunchReturning(true);
    OpenMain();
    downloader->ContentDownloaded = true;
    downloader->onARContentDownloadFinish.Invoke();  // before the loading page: no hand-over yet
    EXPECT_EQ(Count(S::ScanCompleted), 0u);
    // First the microphone, then the camera. With the content already there, the camera answer
    // goes straight to ScanCompleted and IntroFinished, so CamGranted is never reported and the
    // log has no line about an unfinished download.
    RunFor(1.3 + 2.3);
    EXPECT_EQ(Count(S::CamGranted), 0u);
    EXPECT_EQ(Count(S::ScanCompleted), 1u);
    EXPECT_EQ(stages.back(), S::IntroFinished);
    EXPECT_FALSE(log->Contains("Downloading hasn't finished yet"));
}

TEST_F(UI_IntroTest, ADeniedMicrophoneKeepsTheIntroOnItsPage) {
    requester->SetDefault(PermissionAnswer::Denied);
    LaunchReturning(true);
    RunFor(10);
    EXPECT_EQ(Current(), intro->Microphone.Get());
    EXPECT_EQ(Count(S::MicGranted), 0u);
    // A refusal is followed by further requests while the page stays open. Ten seconds must bring
    // at least seven of them, and a lower bound keeps the check independent of exact frame times.
    EXPECT_GE(requester->Requests().size(), 7u);
}

TEST_F(UI_IntroTest, NoInternetShowsAtOnceAndComesBackWithTheARModeWhileTheMapStaysReachable) {
    Launch([&] {
        InMuseum(true);
        errorBlob->Show(IntroErrorType::NoInternet);
    });
    // The error is raised inside the launch, before the intro reports that it is initialized,
    // which is why ErrorShowed comes first.
    EXPECT_EQ(stages, (Stages{S::ErrorShowed, S::Initialized}));
    EXPECT_TRUE(intro->CollectionSwitcher->IsBlocked());
    EXPECT_EQ(Current(), intro->StartPage.Get());  // the start-up's plain switch
    EXPECT_EQ(errorText->StringReference.TableEntryReference, "error_internet");

    // Confirming the language inside the museum chooses AR, but with the error pending it leads
    // back to the error page. ErrorShowed is reported a second time, ARModeSelected not at all,
    // and no permission is ever requested.
    intro->OnStartClicked();
    intro->OnLanguageSelected();
    EXPECT_EQ(Current(), intro->ErrorBlobPage.Get());
    EXPECT_EQ(Count(S::ARModeSelected), 0u);
    EXPECT_EQ(Count(S::ErrorShowed), 2u);
    RunFor(5);
    EXPECT_TRUE(requester->Requests().empty());

    // Choosing the map must get past the blocked switcher, because the map mode remains usable
    // without a connection.
    intro->OnMapModeChosen();
    EXPECT_EQ(Current(), intro->LoadingMap.Get());
    RunFor(2.1);
    EXPECT_EQ(Count(S::MapModeSelected), 1u);
}

TEST_F(UI_IntroTest, NotEnoughSpaceWaitsForTheARModeAndAMapVisitorNeverSeesIt) {
    Launch();
    // Before any mode is chosen this error is only remembered in showErrorBlob. Its text is
    // already set, but neither the page nor the stage changes.
    errorBlob->Show(IntroErrorType::NotEnoughSpace);
    EXPECT_EQ(Count(S::ErrorShowed), 0u);
    EXPECT_TRUE(intro->showErrorBlob);
    EXPECT_EQ(Current(), intro->StartPage.Get());
    EXPECT_EQ(errorText->StringReference.TableEntryReference, "error_space");

    intro->OnMapModeChosen();
    RunFor(2.1);
    EXPECT_EQ(Count(S::ErrorShowed), 0u);
    EXPECT_EQ(Count(S::MapModeSelected), 1u);

    // The remembered error survives the map choice and comes up when AR is chosen, taking the
    // place of ARModeSelected.
    intro->OnARModeChosen();
    EXPECT_EQ(Current(), intro->ErrorBlobPage.Get());
    EXPECT_EQ(Count(S::ErrorShowed), 1u);
    EXPECT_EQ(Count(S::ARModeSelected), 0u);
}

TEST_F(UI_IntroTest, TheBlockedSwitcherRefusesLatePermissionPages) {
    LaunchReturning(true);
    errorBlob->Show(IntroErrorType::NotEnoughSpace);  // after the AR choice: at once
    EXPECT_EQ(Current(), intro->ErrorBlobPage.Get());
    // The permission sequence keeps running behind the error and still reports its stages. Only
    // the page changes are refused, so the loading page never becomes current or visible.
    RunFor(1.3);
    EXPECT_EQ(Count(S::MicGranted), 1u);
    RunFor(2.3);
    EXPECT_EQ(Count(S::CamGranted), 1u);
    RunFor(1);
    EXPECT_EQ(Current(), intro->ErrorBlobPage.Get());
    EXPECT_TRUE(intro->ErrorBlobPage->CurrentState());
    EXPECT_FALSE(intro->Loading->CurrentState());

    intro->OnErrorOccured(true);  // waits only until the AR choice, which was made
    // One report came from Show above and one from this call.
    EXPECT_EQ(Count(S::ErrorShowed), 2u);
}

TEST_F(UI_IntroTest, AnErrorReportedWithWaitingHoldsUntilTheARChoice) {
    Launch();
    // With true the error waits, as no AR choice has been made. With false the same call shows it
    // at once, whatever the mode.
    intro->OnErrorOccured(true);
    EXPECT_EQ(Count(S::ErrorShowed), 0u);
    intro->OnErrorOccured(false);
    EXPECT_EQ(Count(S::ErrorShowed), 1u);
}

TEST_F(UI_IntroTest, AnErrorWithoutADescriptionIsLoggedAndKeepsTheText) {
    Launch();
    // Sets a known text first, so that the failed lookup after clearing the table can be seen to
    // leave it alone.
    errorBlob->SwitchErrorDescription(IntroErrorType::NoInternet);
    errorBlob->localizedErrors.clear();
    errorBlob->SwitchErrorDescription(IntroErrorType::NotEnoughSpace);
    EXPECT_TRUE(log->Contains("No localized string found for error NotEnoughSpace"));
    EXPECT_TRUE(log->Contains("The given key 'NotEnoughSpace' was not present in the dictionary."));
    EXPECT_EQ(errorText->StringReference.TableEntryReference, "error_internet");
}

// Replaces the clearing of cached bundles with a recorder that finishes only when the test says
// so. Each call stores its key in cleared and its completion in pendingDone, which makes the
// one-at-a-time order observable.
class MapModeTest : public UI_IntroTest {
protected:
    void SetUp() override {
        // Cached keys are cleared only when the map is unlocked, so the tests here start from that
        // state.
        eng::Prefs::SetInt("MapUnlocked", 1);
        Launch();
        intro->clearCachedBundles = [this](const std::string& key, std::function<void()> done) {
            cleared.push_back(key);
            pendingDone = std::move(done);
        };
    }
    std::vector<std::string> cleared;
    std::function<void()> pendingDone;
};

TEST_F(MapModeTest, TheMapWaitsTwoSecondsAfterClearingEachCachedKeyInTurn) {
    // Splitting gives four pieces, two of them empty, which leaves ghosts and clock. The first is
    // passed to the clearer within the call itself, before any frame has run.
    eng::Prefs::SetString("CachedAddressableKeys", "ghosts,,clock,");
    intro->OnMapModeChosen();
    EXPECT_EQ(Current(), intro->LoadingMap.Get());
    EXPECT_TRUE(log->Contains("[DeleteAddressablesContent] Found 2 cached keys to process"));
    EXPECT_TRUE(log->Contains("[DeleteAddressablesContent] Clearing cache for key: ghosts"));
    EXPECT_EQ(cleared, std::vector<std::string>{"ghosts"});
    RunFor(1);
    EXPECT_EQ(cleared, std::vector<std::string>{"ghosts"});  // waits for the first one
    // Completing one key lets the next begin within two frames, and that replaces pendingDone with
    // the completion for clock. The stored list is deleted only after the last one.
    pendingDone();
    Step(2);
    EXPECT_EQ(cleared, (std::vector<std::string>{"ghosts", "clock"}));
    pendingDone();
    Step(2);
    EXPECT_FALSE(eng::Prefs::HasKey("CachedAddressableKeys"));
    EXPECT_TRUE(log->Contains("[DeleteAddressablesContent] Finished deleting Addressables content for map mode."));
    // The two seconds count from the end of the clearing. Had they started at the choice, the
    // second already spent waiting plus these 1.9 would have passed the limit.
    RunFor(1.9);
    EXPECT_EQ(Count(S::MapModeSelected), 0u);
    RunFor(0.2);
    EXPECT_EQ(Count(S::MapModeSelected), 1u);

    OpenMap();
    RunFor(0.5);
    EXPECT_FALSE(intro->Page->CurrentState());
    EXPECT_TRUE(mapPage->CurrentState());
}

TEST_F(MapModeTest, ALockedMapKeepsTheCachedKeys) {
    // Written after the launch, so the lock is read when the map is chosen. The wait and the stage
    // are the same as for an unlocked map.
    eng::Prefs::SetInt("MapUnlocked", 0);
    eng::Prefs::SetString("CachedAddressableKeys", "ghosts");
    intro->OnMapModeChosen();
    RunFor(2.1);
    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(eng::Prefs::GetString("CachedAddressableKeys"), "ghosts");
    EXPECT_EQ(Count(S::MapModeSelected), 1u);
}

TEST_F(MapModeTest, WithoutAClearerTheContentSystemClearsEachKey) {
    // With no clearer set, the intro falls back to the content system, which needs a loaded
    // catalog to know which bundles belong to a key.
    intro->clearCachedBundles = nullptr;
    museum_test::ScratchDir scratch;
    auto& content = eng::ContentSystem::Get();
    content.SetSettings({.cacheFolder = (scratch / "cache").string()});
    content.InitializeAsync();
    // One asset key, ghosts, in one bundle. The size of 4 and the hash both describe the text
    // "tick", and the bundle itself is never downloaded.
    std::string catalog = R"({"format":1,"bundles":[{"name":"ghosts.bundle","size":4,"sha256":")" +
                          eng::Sha256::Hex("tick") + R"(","loadPath":"http://127.0.0.1:9/Android"}],
        "assets":[{"key":"ghosts","type":"TextAsset","bundle":"ghosts.bundle","entry":"a.json"}]})";
    auto load = content.LoadCatalogAsync("file://" + scratch.Write("catalog.json", catalog).string());
    // Loading finishes over several frames. The limit of ten makes a stuck load fail at the
    // assertion below and not hang the test.
    for (int i = 0; i < 10 && !load.IsDone(); ++i) Step();
    ASSERT_TRUE(load.Succeeded()) << load.Error();

    // ghosts is in the catalog but has nothing cached, so zero bundles are cleared. gone is
    // unknown and only logs a failure, which must stop neither the deletion of the list nor the
    // map mode.
    eng::Prefs::SetString("CachedAddressableKeys", "ghosts,gone");
    intro->OnMapModeChosen();
    Step(4);
    EXPECT_TRUE(log->Contains("[Content] Cleared 0 cached bundles of ghosts"));
    EXPECT_TRUE(log->ContainsSubstring("[DeleteAddressablesContent] Could not clear gone: "));
    EXPECT_FALSE(eng::Prefs::HasKey("CachedAddressableKeys"));
    RunFor(2.1);
    EXPECT_EQ(Count(S::MapModeSelected), 1u);
}

TEST_F(UI_IntroTest, StageCallbacksRunInOrderEachTimeUntilUnsubscribed) {
    Launch();
    std::vector<int> calls;
    // The returned handle identifies one callback for later removal. The first report runs both in
    // the order of subscription, giving 1 and 2, and the second runs only the remaining one,
    // giving the final 2.
    auto first = intro->SubscribeOnStageCompletedEvent(S::MapHomeClicked, [&] { calls.push_back(1); });
    intro->SubscribeOnStageCompletedEvent(S::MapHomeClicked, [&] { calls.push_back(2); });
    intro->StageCompleted(S::MapHomeClicked);
    intro->UnsubscribeFromOnStageCompletedEvent(S::MapHomeClicked, first);
    intro->UnsubscribeFromOnStageCompletedEvent(S::LanguageSelected, first);  // no list: nothing
    intro->StageCompleted(S::MapHomeClicked);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(intro->currentStage, S::MapHomeClicked);
}

TEST(UI_IntroFormat, PercentageIsAWholeNumberOfTheClampedFraction) {
    struct Case {
        float fraction;
        const char* text;
    } cases[] = {{0.0f, "0%"},     {0.5f, "50%"},  {0.125f, "13%"}, {0.994f, "99%"},
                 {1.0f, "100%"},   {1.5f, "100%"}, {-0.2f, "0%"},   {std::numeric_limits<float>::quiet_NaN(), "0%"}};
    for (const auto& c : cases) EXPECT_EQ(UI_Intro::FormatPercentage(c.fraction), c.text) << c.fraction;
}

TEST(UI_IntroFormat, CachedKeysDropEmptyEntries) {
    EXPECT_EQ(UI_Intro::SplitCachedKeys(""), std::vector<std::string>{});
    EXPECT_EQ(UI_Intro::SplitCachedKeys(",a,,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(UI_Intro::SplitCachedKeys("one"), std::vector<std::string>{"one"});
}

}  // namespace

namespace {

TEST_F(UI_IntroTest, TheBackgroundSlidesByProgress) {
    Launch();
    intro->OnStartClicked();  // no automatic advance sliding in between
    // With a width of 2000, progress 0.25 gives 2000 * 0.25 = 500. Values outside 0..1 stop at the
    // edges, so -1 acts like 0 and 2 like 1.
    struct Case {
        float progress;
        float x;
    } cases[] = {{0, 1000}, {0.25f, 500}, {0.5f, 0}, {1, -1000}, {-1, 1000}, {2, -1000}};
    for (const auto& c : cases) {
        background->SetProgress(c.progress);
        EXPECT_FLOAT_EQ(BackgroundX(), c.x) << c.progress;
    }
    background->SetProgress(0);
    // Halfway through the time the picture must lie strictly between its start at 1000 and its
    // target at 0, which shows a gradual slide and not a jump.
    background->FadeProgress(0.5f);
    RunFor(1.5);
    EXPECT_LT(BackgroundX(), 1000.0f);
    EXPECT_GT(BackgroundX(), 0.0f);
    // A new slide replaces the running one instead of fighting it.
    background->FadeProgress(1.0f);
    RunFor(3.1);
    EXPECT_FLOAT_EQ(BackgroundX(), -1000.0f);
}

TEST_F(UI_IntroTest, LanguageTogglesFollowTheCurrentLocale) {
    Launch();
    auto states = [&] {
        return std::vector<bool>{toggles[0]->IsOn(), toggles[1]->IsOn(), toggles[2]->IsOn()};
    };
    languageSettings->SelectLanguage("cs");
    EXPECT_EQ(eng::Prefs::GetInt("Language"), 1);
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "cs");
    EXPECT_TRUE(log->Contains("UpdateToggles cs"));
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
    // The switches change state at once, but their knobs move for a moment, to +18.26 when on and
    // -18.26 when off.
    RunFor(0.3);
    EXPECT_FLOAT_EQ(toggles[1]->graphic->anchoredPosition.x, 18.26f);
    EXPECT_FLOAT_EQ(toggles[0]->graphic->anchoredPosition.x, -18.26f);

    LocalizationHelper::ChangeLocale("en");  // from elsewhere: the switches follow
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));

    // Each switch is compared with the language at its own index. The current locale en is in none
    // of the three places now, so all go off.
    languageSettings->languages = {"fr", "it", "es"};
    languageSettings->UpdateToggles();
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
}

class InitBackgroundTest : public test::EngineFixture {};

TEST_F(InitBackgroundTest, StartsAtTheLeftEdgeOfThePicture) {
    UI_Init_Background* init = nullptr;
    engine->Scenes().Define("Start", [&](eng::SceneBuilder& s) {
        auto& o = s.Object("Init");
        auto& rect = o.Add<eng::RectTransform>();
        rect.sizeDelta = {1200, 400};
        init = &o.Add<UI_Init_Background>();
        init->BackgroundRect = &rect;
    });
    // No frame is stepped after loading, so the picture must be in place already: 1200 / 2 = 600.
    // Progress 0.75 then gives 1200 * (0.5 - 0.75) = -300.
    engine->Scenes().LoadScene("Start");
    EXPECT_FLOAT_EQ(init->BackgroundRect->anchoredPosition.x, 600.0f);
    init->SetProgress(0.75f);
    EXPECT_FLOAT_EQ(init->BackgroundRect->anchoredPosition.x, -300.0f);
}

}  // namespace

namespace {

TEST_F(UI_IntroTest, TheScreensTheStartUpLooksUpAreRegisteredWhenTheUISceneHasLoaded) {
    engine->Scenes().LoadScene("Start");
    // Start-up code may look these objects up before the first frame, so registration has to
    // happen during creation.
    engine->Scenes().LoadScene("UI");  // no frame yet: only creation has run
    EXPECT_EQ(DI::TryGet<UI_Intro>(), intro);
    EXPECT_EQ(DI::TryGet<UI_IntroErrorBlob>(), errorBlob);
    EXPECT_EQ(DI::TryGet<UI_App>(), app);
    EXPECT_EQ(UI_App::Instance.Get(), app);
    EXPECT_NE(DI::TryGet<UI_SettingsPanel>(), nullptr);
    EXPECT_EQ(DI::TryGet<UI_LanguageSelectSettings>(), languageSettings);
    EXPECT_EQ(intro->WrappedPage(), intro->Page.Get());

    errorBlob->CloseApp();
    EXPECT_TRUE(eng::Platform::QuitRequested());
}

}  // namespace
