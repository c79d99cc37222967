// The key screens of the "UI" scene drawn as a phone shows them and compared with the pictures in
// golden/: the intro's start page, the language page, the shell over a camera view and the
// settings over it. The screens are drawn at 1080 x 2340 (the size the scene data is laid out for)
// and compared halved, at 540 x 1170.
//
// A pixel differs when one of its channels is off by more than kChannelTolerance; a screen fails
// when more than kShareTolerance of its pixels differ. A failing screen leaves its actual picture
// and a difference picture (differing pixels red over a faded copy of the golden) in
// "golden-failures/" of the folder the test runs in (the build's test-work folder).
//
// To make the goldens anew after a deliberate change of the look:
//     GUIDE_UPDATE_GOLDENS=1 build/asan/tests/test_app_scenes --gtest_filter='ScreenGolden*'
// (any build preset will do), then look at the pictures in tests/app/scenes/golden/.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/ui/Page.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/UiStyle.h"
#include "app/screens/UI_Intro.h"
#include "app/screens/UI_Intro_Background.h"
#include "app/data/LocalizationHelper.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/l10n/FileTableSource.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/ui/PointerInput.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"

namespace {

constexpr int kChannelTolerance = 24;
constexpr double kShareTolerance = 0.004;

std::filesystem::path GoldenFolder() {
    return std::filesystem::path(museum_test::SourceDir()) / "tests" / "app" / "scenes" / "golden";
}

// Half the size, each pixel the mean of four.
eng::Image Halved(const eng::Image& full) {
    eng::Image half(full.Width() / 2, full.Height() / 2, eng::PixelFormat::Rgb24);
    for (int y = 0; y < half.Height(); ++y) {
        const std::uint8_t* a = full.Row(2 * y);
        const std::uint8_t* b = full.Row(2 * y + 1);
        std::uint8_t* o = half.Row(y);
        for (int x = 0; x < half.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = a[6 * x + c] + a[6 * x + 3 + c] + b[6 * x + c] + b[6 * x + 3 + c];
                o[3 * x + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
    }
    return half;
}

// A camera's view of a museum wall: a warm plaster gradient, a framed picture and a floor line.
std::shared_ptr<const eng::Image> CameraView() {
    auto image = std::make_shared<eng::Image>(720, 1280, eng::PixelFormat::Rgb24);
    for (int y = 0; y < image->Height(); ++y) {
        std::uint8_t* row = image->Row(y);
        for (int x = 0; x < image->Width(); ++x) {
            bool frame = x >= 180 && x < 540 && y >= 300 && y < 760;
            bool inner = x >= 200 && x < 520 && y >= 320 && y < 740;
            bool floor = y >= 1000;
            int shade = 200 - y / 16;
            std::uint8_t r = static_cast<std::uint8_t>(shade), g = static_cast<std::uint8_t>(shade - 12),
                         b = static_cast<std::uint8_t>(shade - 30);
            if (floor) r = 120, g = 92, b = 70;
            if (frame) r = 90, g = 62, b = 40;
            if (inner) r = static_cast<std::uint8_t>(60 + x / 8), g = 90, b = static_cast<std::uint8_t>(120 + y / 20);
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
    }
    return image;
}

class ScreenGoldenTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->GetPlatform().screenWidth = 1080;
        engine->GetPlatform().screenHeight = 2340;
        auto folder = std::filesystem::path(museum_test::SourceDir()) / "demo" / "l10n";
        ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(std::make_shared<eng::FileTableSource>(folder)));
        LocalizationHelper::InitializeService(nullptr);
        auto& l10n = eng::LocalizationSystem::Get();
        l10n.SetSelectedLocale(l10n.GetLocale("cs"));
        AppScenes::Register(engine->Scenes());
        engine->Scenes().LoadScene(AppScenes::kUI);
        Step(3);
        // The intro's own steps would move on from the start page: the test sets the pages itself.
        if (auto* o = Find("UI:Canvas/Intro")) intro = o->GetComponent<UI_Intro>();
        ASSERT_NE(intro, nullptr);
        intro->SetEnabled(false);
        UiStyle::RegisterSprites(sprites);
    }

    eng::SceneObject* Find(const std::string& path) {
        return eng::PointerInput::FindByPath(*engine, path.substr(path.find(':') + 1));
    }

    // Only the pages at these paths (below "Canvas/") shown, every other page hidden.
    void ShowOnly(const std::vector<std::string>& shown) {
        for (auto* page : Find("UI:Canvas")->GetComponentsInChildren<Kit::UI::Page>(true)) page->HideInstantly();
        for (const auto& path : shown) {
            auto* o = Find("UI:Canvas/" + path);
            ASSERT_NE(o, nullptr) << path;
            auto* page = o->GetComponent<Kit::UI::Page>();
            ASSERT_NE(page, nullptr) << path;
            page->ShowInstantly();
        }
        Step(1);
    }

    void Compare(const std::string& name, std::shared_ptr<const eng::Image> backdrop = nullptr) {
        eng::Image screen = Halved(renderer.Render(engine->Scenes(), {.colour = UiStyle::kBackdrop, .picture = backdrop}));
        auto golden = GoldenFolder() / (name + ".png");
        if (std::getenv("GUIDE_UPDATE_GOLDENS")) {
            auto bytes = eng::ImageCodec::EncodePng(screen);
            std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
            std::printf("golden written: %s\n", golden.c_str());
            return;
        }
        auto decoded = eng::ImageCodec::DecodeFile(golden, eng::PixelFormat::Rgb24);
        ASSERT_TRUE(decoded.image) << golden << ": " << decoded.error
                                   << " (GUIDE_UPDATE_GOLDENS=1 makes it; see the top of this file)";
        const eng::Image& expected = *decoded.image;
        ASSERT_EQ(expected.Width(), screen.Width()) << name;
        ASSERT_EQ(expected.Height(), screen.Height()) << name;
        eng::Image difference(screen.Width(), screen.Height(), eng::PixelFormat::Rgb24);
        long differing = 0;
        for (int y = 0; y < screen.Height(); ++y) {
            const std::uint8_t* a = screen.Row(y);
            const std::uint8_t* e = expected.Row(y);
            std::uint8_t* d = difference.Row(y);
            for (int x = 0; x < screen.Width(); ++x) {
                int worst = 0;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[3 * x + c] - e[3 * x + c]));
                bool differs = worst > kChannelTolerance;
                differing += differs;
                for (int c = 0; c < 3; ++c) d[3 * x + c] = static_cast<std::uint8_t>(128 + e[3 * x + c] / 2);
                if (differs) d[3 * x] = 255, d[3 * x + 1] = 0, d[3 * x + 2] = 0;
            }
        }
        const double share = static_cast<double>(differing) / (static_cast<double>(screen.Width()) * screen.Height());
        if (share > kShareTolerance) {
            std::filesystem::path out = std::filesystem::current_path() / "golden-failures";
            std::filesystem::create_directories(out);
            for (auto& [suffix, image] : {std::pair<std::string, const eng::Image*>{"-actual.png", &screen},
                                          std::pair<std::string, const eng::Image*>{"-difference.png", &difference}}) {
                auto bytes = eng::ImageCodec::EncodePng(*image);
                std::ofstream(out / (name + suffix), std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
            ADD_FAILURE() << name << ": " << differing << " pixels (" << share * 100 << " %) differ from " << golden
                          << "; the actual and the difference pictures are in " << out;
        }
        EXPECT_EQ(renderer.LastStats().placeholders, 0) << name << ": a sprite is missing";
    }

    UI_Intro* intro = nullptr;
    eng::SpriteLibrary sprites;
    eng::ScreenRenderer renderer{sprites};
};

TEST_F(ScreenGoldenTest, IntroStartPage) {
    ShowOnly({"Intro", "Intro/Background", "Intro/StartPage"});
    intro->Background->SetProgress(0);
    Step(1);
    Compare("intro-start");
}

TEST_F(ScreenGoldenTest, IntroLanguagePage) {
    ShowOnly({"Intro", "Intro/Background", "Intro/LanguageSelect"});
    intro->Background->SetProgress(0.25f);
    Step(1);
    Compare("intro-language");
}

TEST_F(ScreenGoldenTest, ShellOverTheCamera) {
    ShowOnly({"App"});
    Compare("shell", CameraView());
}

TEST_F(ScreenGoldenTest, SettingsOverTheShell) {
    ShowOnly({"App", "Settings"});
    Compare("settings", CameraView());
}

}  // namespace
