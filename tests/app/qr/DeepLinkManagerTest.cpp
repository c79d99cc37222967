// Links into the app: the query part names an exhibit of the museum's site, a blacklist, the
// launch link once AR is initialized, links while running only with the AR session on, and links
// with odd bytes.

#include "app/qr/DeepLinkManager.h"

#include <gtest/gtest.h>

#include "app/qr/UnlockPreferenceModule.h"
#include "engine/native/NativeServices.h"
#include "tests/app/qr/QRContentFixture.h"

namespace qr_test {
namespace {

// Feeds links to the deep link manager and checks what becomes selected, what is logged and what
// is left alone. Links arrive three ways: by calling OpenLink, as the launch URL given to Start,
// or through the native DeepLinkActivated event. The last two need the AR session, which SessionOn
// switches on, while a direct OpenLink works without it. Each test calls Start first, since it
// builds the scene and waits for the content list.
class DeepLinkManagerTest : public QRContentFixture {
protected:
    void SetUp() override {
        QRContentFixture::SetUp();
        if (HasFatalFailure()) return;
    }
    void Start(const std::string& launchUrl = "") {
        Build([](eng::SceneObject& modules) { modules.Add<QRHarbor::UnlockPreferenceModule>(); }, launchUrl);
        ASSERT_TRUE(RunUntil([&] { return qr->contentList.has_value(); }));
        // Added once the content list is there, so the vector records selections from this point
        // on.
        qr->OnQRSelected.Add([this](const std::string& text) { selected.push_back(text); });
    }
    std::string Current() const { return qr->CurrentContent ? qr->CurrentContent->id : "<none>"; }
    void SessionOn() {
        // Both the session and the AR initialisation are switched on; the launch link and links
        // while running are tested against this combined state.
        session->SetActive(true);
        ar->SetInitialized(true);
    }

    std::vector<std::string> selected;
};

TEST_F(DeepLinkManagerTest, AQueryPartOpensTheSameContentAsScanningItsSiteAddress) {
    Start();
    EXPECT_EQ(QRHarbor::DeepLinkManager::Instance.Get(), deepLinks);
    deepLinks->OpenLink("brodecguide://open?a12");
    EXPECT_TRUE(log->Contains("Opening deeplink: brodecguide://open?a12"));
    EXPECT_TRUE(log->Contains("QR Link: https://brodec.example/a12"));
    const std::string viaLink = Current();
    // Cleared so that the second selection has to set the content itself and cannot pass on what
    // the link left behind.
    qr->CurrentContent = nullptr;
    qr->SelectText("https://brodec.example/a12");
    EXPECT_EQ(Current(), viaLink);
    EXPECT_EQ(viaLink, "A12");
}

// A link that must open nothing. refusedAsBytes tells whether the refusal is logged as such, or
// the link is acceptable text that simply leads nowhere.
struct IgnoredLink {
    const char* name;
    std::string link;
    bool refusedAsBytes;
};

class IgnoredLinkTest : public DeepLinkManagerTest, public ::testing::WithParamInterface<IgnoredLink> {};

TEST_P(IgnoredLinkTest, OpensNothing) {
    Start();
    deepLinks->OpenLink(GetParam().link);
    EXPECT_TRUE(log->ContainsSubstring("Opening deeplink: ")) << "every link is logged, made safe";
    EXPECT_FALSE(log->ContainsSubstring("QR Link: "));
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(log->ContainsSubstring("[DeepLink] The link is not opened"), GetParam().refusedAsBytes);
    // The characters are taken as unsigned because a plain char may be signed, where byte 0xff
    // would be -1 and wrongly count as below 0x20.
    for (const auto& line : log->Texts())
        for (unsigned char c : line) EXPECT_FALSE(c < 0x20) << line;
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Links, IgnoredLinkTest,
    ::testing::Values(IgnoredLink{"BlackListed", "brodecguide://open?secret-room", false},
                      IgnoredLink{"BlackListedUpperCase", "brodecguide://open?SECRET-ROOM", false},
                      IgnoredLink{"NoQuery", "brodecguide://open/a12", false},
                      IgnoredLink{"Newline", "brodecguide://open?a12\nevil", true},
                      IgnoredLink{"Escape", "brodecguide://open?\x1b[2Ja12", true},
                      IgnoredLink{"NotUtf8", "brodecguide://open?\xff\xfe", true},
                      IgnoredLink{"Space", "brodecguide://open?a 12", true},
                      IgnoredLink{"TooLong", "brodecguide://open?" + std::string(3000, 'a'), true},
                      IgnoredLink{"Empty", "", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DeepLinkManagerTest, TheLaunchLinkOpensOnceTheARSessionIsInitialized) {
    Start("brodecguide://open?A1");
    // With the session off, the launch link has to wait, however many frames pass.
    RunFor(0.5);
    EXPECT_FALSE(log->Contains("Deeplink on start"));
    EXPECT_EQ(Current(), "<none>");
    SessionOn();
    Step(2);
    EXPECT_EQ(Count("Deeplink on start"), 1u);
    EXPECT_TRUE(log->Contains("QR Link: https://brodec.example/A1"));
    EXPECT_EQ(Current(), "A1");
    // Further frames with the session still on must not open the launch link again.
    RunFor(0.5);
    EXPECT_EQ(Count("Deeplink on start"), 1u) << "once";
}

TEST_F(DeepLinkManagerTest, ALinkWhileTheAppRunsOpensOnlyWithTheARSessionOn) {
    Start();
    auto& native = eng::NativeServices::Get();
    native.DeepLinkActivated.Invoke("brodecguide://open?A1");
    EXPECT_EQ(Current(), "<none>");
    EXPECT_TRUE(log->Contains("[DeepLink] The AR session is not running; the link is not opened: brodecguide://open?A1"));
    SessionOn();
    native.DeepLinkActivated.Invoke("brodecguide://open?A1");
    EXPECT_EQ(Current(), "A1");
    // Gone with its scene: no longer called.
    engine->Scenes().UnloadSceneAsync("Main");
    Step();
    EXPECT_FALSE(QRHarbor::DeepLinkManager::Instance);
    // A12 was not sent earlier in this test, so any log line for it could only come from this
    // call.
    native.DeepLinkActivated.Invoke("brodecguide://open?A12");
    EXPECT_EQ(Count("Opening deeplink: brodecguide://open?A12"), 0u);
}

}  // namespace
}  // namespace qr_test
