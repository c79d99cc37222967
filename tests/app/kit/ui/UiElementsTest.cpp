// The small elements of the kit: the picture panel, the safe-area and screen-shape fitters, the
// rectangle copier, the self rebuilder and the spinning icon.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/content/IMGNBL.h"
#include "app/kit/ui/Custom_UI_Fitter.h"
#include "app/kit/ui/DrivableImage.h"
#include "app/kit/ui/FitSafezone.h"
#include "app/kit/ui/IconRotator.h"
#include "app/kit/ui/RectTransformCopier.h"
#include "app/kit/ui/SelfLayoutRebuilder.h"
#include "engine/image/ImageCodec.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RawImage.h"
#include "tests/app/kit/ui/KitFixture.h"

namespace {

using namespace Kit::UI;

// Fills an RGBA picture with the bytes 0, 7, 14 and so on, wrapping at 256 through the cast to a
// byte, and encodes it as an IMGNBL file. The file is 19 bytes plus width * height * 4 pixel
// bytes, so a 4 x 4 picture takes 19 + 64 = 83. A height of 0 gives a file without pixel bytes.
std::vector<std::uint8_t> NblPicture(int width, int height) {
    eng::Image image(width, height, eng::PixelFormat::Rgba32);
    for (size_t i = 0; i < image.Pixels().size(); ++i) image.Pixels()[i] = static_cast<std::uint8_t>(i * 7);
    return IMGNBL::GetImageData(image);
}

// A panel with a picture (under an opacity group, hidden) and a loading indicator (shown).
class DrivableImageTest : public test::KitFixture {
protected:
    // The picture starts transparent and its fitter disabled, so a visible picture or an enabled
    // fitter in a test can only come from the DrivableImage. The tests reach the components again
    // by the names of their objects.
    void SetUp() override {
        Load([](eng::SceneObject& canvas) {
            auto& panel = canvas.CreateChild("Panel");
            panel.Add<eng::RectTransform>();
            auto& picture = panel.CreateChild("Picture");
            picture.Add<eng::RectTransform>();
            auto& pictureGroup = picture.Add<eng::CanvasGroup>();
            pictureGroup.alpha = 0;
            auto& raw = picture.Add<eng::RawImage>();
            auto& aspect = picture.Add<eng::AspectRatioFitter>();
            aspect.aspectMode = eng::AspectRatioFitter::AspectMode::HeightControlsWidth;
            aspect.SetEnabled(false);
            auto& loading = panel.CreateChild("Loading");
            loading.Add<eng::RectTransform>();
            auto& loadingGroup = loading.Add<eng::CanvasGroup>();

            auto& drivable = panel.Add<DrivableImage>();
            drivable.targetImage = &raw;
            drivable.imgCanvas = &pictureGroup;
            drivable.loadingCanvas = &loadingGroup;
            drivable.fitter = &aspect;
            drivable.fit = true;
            // This length sets the waits in the tests: 0.1 seconds after a start is in the middle
            // of a fade, 0.4 seconds is past its end.
            drivable.fadeDuration = 0.25f;
        });
        image = &Get<DrivableImage>("Panel");
        // Subscribed before the first frame, so the record holds each texture the panel announces,
        // in order. It shares ownership and keeps a texture alive after the panel has moved on to
        // another.
        image->OnApply.Add([this](const std::shared_ptr<const eng::Image>& t) { applied.push_back(t); });
        Step();
    }
    eng::CanvasGroup& PictureGroup() { return Get<eng::CanvasGroup>("Picture"); }
    eng::CanvasGroup& LoadingGroup() { return Get<eng::CanvasGroup>("Loading"); }
    eng::RawImage& Raw() { return Get<eng::RawImage>("Picture"); }
    eng::AspectRatioFitter& Aspect() { return Get<eng::AspectRatioFitter>("Picture"); }

    DrivableImage* image = nullptr;
    std::vector<std::shared_ptr<const eng::Image>> applied;
};

TEST_F(DrivableImageTest, APictureIsShownWithItsFadeAndItsAspectRatio) {
    auto file = NblPicture(40, 20);  // 19 + 3200 bytes
    image->SetImage(file, "poster");
    // 3219 bytes are 3.14 times 1024, logged as 3.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[UI] Image downloaded 3 Kb"));
    ASSERT_NE(Raw().texture, nullptr);
    EXPECT_EQ(Raw().texture->Width(), 40);
    // The expected pixels come from decoding the same file a second time, so the test needs no
    // knowledge of how the format lays out its rows.
    EXPECT_EQ(Raw().texture->Pixels(), IMGNBL(file, false).GetTexture()->Pixels());
    EXPECT_EQ(image->TextureName(), "poster");
    ASSERT_EQ(applied.size(), 1u);
    // Compares pointers: listeners receive the very texture that is on show, not a copy.
    EXPECT_EQ(applied[0], Raw().texture);
    EXPECT_TRUE(Aspect().IsEnabled());
    // 40 / 20. The ratio is width over height.
    EXPECT_FLOAT_EQ(Aspect().AspectRatio(), 2.0f);
    RunFor(0.1);
    EXPECT_GT(PictureGroup().alpha, 0.0f);
    EXPECT_LT(PictureGroup().alpha, 1.0f);
    RunFor(0.3);
    // Compared exactly, because a finished fade has to land on 1 itself and not just close to it.
    EXPECT_EQ(PictureGroup().alpha, 1.0f);
    EXPECT_EQ(LoadingGroup().alpha, 0.0f);

    // Going back to loading has to fade the picture out and the indicator in, the reverse of what
    // SetImage did.
    image->SetLoading();
    RunFor(0.4);
    EXPECT_EQ(PictureGroup().alpha, 0.0f);
    EXPECT_EQ(LoadingGroup().alpha, 1.0f);
}

// While the panel is inactive the picture is only kept, and nothing reaches the RawImage or the
// listeners. Showing the panel applies it, and the fade starts at that moment, not at the time of
// SetImage.
TEST_F(DrivableImageTest, APictureSetWhileThePanelIsHiddenAppearsWithItsFadeWhenItIsShown) {
    auto& panel = *scene->Find("Panel");
    panel.SetActive(false);
    image->SetImage(NblPicture(8, 8), "hidden");
    // True while a picture is still waiting for the panel. The call itself must not force the
    // picture onto a hidden panel, which the next two checks confirm.
    EXPECT_TRUE(image->Reapply());
    EXPECT_EQ(Raw().texture, nullptr);
    EXPECT_TRUE(applied.empty());
    // Twice the fade time passes while the panel is hidden. If the fade ran on meanwhile, the
    // alpha would already be 1 when the panel appears.
    RunFor(0.5);
    panel.SetActive(true);
    // False now that nothing is waiting. The single entry in the record below shows that
    // activation and this call together applied the picture once, not twice.
    EXPECT_FALSE(image->Reapply());
    ASSERT_NE(Raw().texture, nullptr);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(PictureGroup().alpha, 0.0f);  // fading from here
    RunFor(0.1);
    EXPECT_GT(PictureGroup().alpha, 0.0f);
    EXPECT_LT(PictureGroup().alpha, 1.0f);
    RunFor(0.3);
    EXPECT_EQ(PictureGroup().alpha, 1.0f);
}

TEST_F(DrivableImageTest, ANewPictureLetsThePreviousTextureGo) {
    image->ApplyAndFade(NblPicture(4, 4), "first");
    // Watches the first texture without owning it, so it expires as soon as the last real owner
    // lets go.
    std::weak_ptr<const eng::Image> first = Raw().texture;
    applied.clear();  // the record would keep it alive
    image->ApplyAndFade(NblPicture(6, 3), "second");
    // Holds only if neither the RawImage nor the DrivableImage keeps a reference to the replaced
    // texture. Otherwise each new picture would add to the memory in use.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(Raw().texture->Width(), 6);
    EXPECT_FLOAT_EQ(Aspect().AspectRatio(), 2.0f);
}

TEST_F(DrivableImageTest, DataThatDoesNotDecodeIsLoggedAndKeepsTheLoadingState) {
    // The loading state is faded in completely first, so the alphas checked at the end are settled
    // values that a failed picture must leave alone.
    image->SetLoading();
    RunFor(0.4);
    // Bytes that make up no picture at all. The second input below is a well-formed file cut
    // short, which has to fail at a later check with its own message.
    std::vector<std::uint8_t> junk(500, 0x5a);
    image->SetImage(junk, "junk");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, IMGNBL::kLoadError));
    auto broken = NblPicture(4, 4);
    // A 4 x 4 picture needs 64 pixel bytes. Without the last one 63 are left, the number in the
    // message.
    broken.pop_back();
    image->SetImage(broken, "short");
    EXPECT_TRUE(log->ContainsSubstring("[IMGNBL] The pixel data is 63 bytes"));
    // Longer than a fade, so a fade wrongly started by either failure would show in the alphas.
    RunFor(0.4);
    EXPECT_EQ(Raw().texture, nullptr);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(LoadingGroup().alpha, 1.0f);
    EXPECT_EQ(PictureGroup().alpha, 0.0f);
    EXPECT_FALSE(Aspect().IsEnabled());
}

// With a height of 0 the ratio 5 / 0 has no usable value. The picture is still applied, but the
// fitter stays disabled and keeps the ratio of 1 it had, and a log line names the picture and its
// size.
TEST_F(DrivableImageTest, APictureWithoutHeightIsShownButLeavesTheFitterAlone) {
    image->ApplyAndFade(NblPicture(5, 0), "flat");
    ASSERT_NE(Raw().texture, nullptr);
    EXPECT_EQ(Raw().texture->Height(), 0);
    EXPECT_FALSE(Aspect().IsEnabled());
    EXPECT_FLOAT_EQ(Aspect().AspectRatio(), 1.0f);
    EXPECT_TRUE(log->ContainsSubstring("the picture flat is 5x0 and has no aspect ratio"));
}

// ApplyAndFade takes ordinary image files as well as IMGNBL data. PNG is lossless, so the decoded
// pixels can be compared byte for byte with the source.
TEST_F(DrivableImageTest, AnOrdinaryPngIsDecodedToo) {
    eng::Image source(3, 2, eng::PixelFormat::Rgba32);
    // 40 * i passes 255 from i = 7 on, where 280 wraps to 24. The bytes still vary enough to
    // reveal swapped channels or rows.
    for (size_t i = 0; i < source.Pixels().size(); ++i) source.Pixels()[i] = static_cast<std::uint8_t>(40 * i);
    // Has to be set before the picture is applied, since the mipmaps belong to the texture made
    // there.
    image->useMipMaps = true;
    image->ApplyAndFade(eng::ImageCodec::EncodePng(source), "png");
    ASSERT_NE(Raw().texture, nullptr);
    EXPECT_EQ(Raw().texture->Pixels(), source.Pixels());
    EXPECT_EQ(image->InternalImage().MipmapCount(), 2);  // 3 x 2, then 1 x 1
}

// Safe areas on a 1080 x 2340 phone.
struct SafeAreaCase {
    const char* name;
    // In pixels with the origin at the bottom left; nullopt stands for a platform that reports no
    // safe area, and then the insets start from 0.
    std::optional<eng::ScreenRect> safeArea;
    float leftOffset, rightOffset, topOffset, bottomOffset;
    // Distances of the panel's corners from those of its parent. An edge that moves inwards raises
    // offsetMin but lowers offsetMax, so insets at the right and top appear as negative numbers.
    eng::Vector2 offsetMin, offsetMax;  // expected
};

class FitSafezoneTest : public test::KitFixture, public ::testing::WithParamInterface<SafeAreaCase> {};

// The safe area is set before the scene loads, so the fitter finds it from its first frame. The
// panel starts stretched over its parent, which makes the offsets read afterwards equal to the
// insets.
TEST_P(FitSafezoneTest, TheEdgesFollowTheSafeAreaAndTheirOffsets) {
    const SafeAreaCase& c = GetParam();
    engine->GetPlatform().safeArea = c.safeArea;
    Load([&c](eng::SceneObject& canvas) {
        auto& panel = canvas.CreateChild("Panel");
        panel.Add<eng::RectTransform>().StretchToParent();
        auto& fit = panel.Add<FitSafezone>();
        fit.LeftOffset = c.leftOffset;
        fit.RightOffset = c.rightOffset;
        fit.TopOffset = c.topOffset;
        fit.BottomOffset = c.bottomOffset;
    });
    Step();
    auto& rect = Get<eng::RectTransform>("Panel");
    EXPECT_EQ(rect.OffsetMin(), c.offsetMin);
    EXPECT_EQ(rect.OffsetMax(), c.offsetMax);
}

// An inset is the gap between the safe area and the screen edge plus an offset, and never less
// than 0. NotchAndHomeBar: 60 at the bottom and 2340 - (60 + 2180) = 100 at the top. SideInsets:
// 40 + 5 = 45 on the left and 1080 - (40 + 1000) + 5 = 45 on the right.
// AnAreaBeyondTheScreenStopsAtIt: 1080 - (-10 + 1200) = -110 on the right becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitSafezoneTest,
    ::testing::Values(
        SafeAreaCase{"NoNotch", std::nullopt, 0, 0, 0, 0, {0, 0}, {0, 0}},
        // The bottom inset takes TopOffset: the bottom edge moves up, the top edge stays.
        SafeAreaCase{"TopOffsetLiftsTheBottomEdge", std::nullopt, 0, 0, 10, 0, {0, 10}, {0, 0}},
        SafeAreaCase{"BottomOffsetLowersTheTopEdge", std::nullopt, 0, 0, 0, 10, {0, 0}, {0, -10}},
        SafeAreaCase{"NotchAndHomeBar", eng::ScreenRect{0, 60, 1080, 2180}, 0, 0, 0, 0, {0, 60}, {0, -100}},
        SafeAreaCase{"SideInsets", eng::ScreenRect{40, 0, 1000, 2340}, 5, 5, 0, 0, {45, 0}, {-45, 0}},
        SafeAreaCase{"NegativeInsetsStopAtTheScreen", eng::ScreenRect{0, 0, 1080, 2340}, -20, -20, -20, -20,
                     {0, 0}, {0, 0}},
        SafeAreaCase{"AnAreaBeyondTheScreenStopsAtIt", eng::ScreenRect{-10, -10, 1200, 2500}, 0, 0, 0, 0, {0, 0},
                     {0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

class FitSafezoneChangeTest : public test::KitFixture {};

TEST_F(FitSafezoneChangeTest, AChangedSafeAreaIsAppliedInTheNextFrameAndDisabledEdgesKeepTheirOffsets) {
    Load([](eng::SceneObject& canvas) {
        auto& panel = canvas.CreateChild("Panel");
        auto& rect = panel.Add<eng::RectTransform>();
        rect.StretchToParent();
        // A value the fitter would not produce itself. After the first frame x is still 7, because
        // Left is off, while y has become 0, because the bottom edge is fitted.
        rect.SetOffsetMin({7, 7});
        panel.Add<FitSafezone>().Left = false;
    });
    Step();
    auto& rect = Get<eng::RectTransform>("Panel");
    EXPECT_EQ(rect.OffsetMin(), eng::Vector2(7, 0));
    engine->GetPlatform().safeArea = eng::ScreenRect{30, 50, 1020, 2200};  // turned, with a notch
    // Setting the platform value alone changes nothing; the fitter picks it up when a frame runs.
    EXPECT_EQ(rect.OffsetMin(), eng::Vector2(7, 0));
    Step();
    EXPECT_EQ(rect.OffsetMin(), eng::Vector2(7, 50));
    // Right: 1080 - (30 + 1020) = 30. Top: 2340 - (50 + 2200) = 90.
    EXPECT_EQ(rect.OffsetMax(), eng::Vector2(-30, -90));
    ASSERT_TRUE(Get<FitSafezone>("Panel").SafeZone().has_value());
    EXPECT_EQ(Get<FitSafezone>("Panel").SafeZone()->y, 50);
}

struct ScreenShapeCase {
    const char* name;
    int width, height;
    // The state expected of the AspectRatioFitter after the check.
    std::optional<bool> fitterEnabled;  // nullopt: left as it was
};

class CustomUiFitterTest : public test::KitFixture, public ::testing::WithParamInterface<ScreenShapeCase> {};

// The screen size is set before the scene loads because the check happens when the
// Custom_UI_Fitter is enabled, which loading already does. The controlled fitter sits on another
// object, so toggling the Custom_UI_Fitter does not touch it directly.
TEST_P(CustomUiFitterTest, TheFitterIsOnOnlyOnScreensNarrowerThanSixteenByNine) {
    const ScreenShapeCase& c = GetParam();
    engine->GetPlatform().screenWidth = c.width;
    engine->GetPlatform().screenHeight = c.height;
    Load([](eng::SceneObject& canvas) {
        auto& panel = canvas.CreateChild("Panel");
        panel.Add<eng::RectTransform>();
        auto& switched = panel.Add<eng::AspectRatioFitter>();
        switched.SetEnabled(false);
        auto& parent = canvas.CreateChild("Switch");
        parent.Add<Custom_UI_Fitter>().uiFitter = &switched;
    });
    auto& switched = Get<eng::AspectRatioFitter>("Panel");
    // The fitter was built disabled, so false is also what "left as it was" means here.
    EXPECT_EQ(switched.IsEnabled(), c.fitterEnabled.value_or(false));
    // Each enable checks again.
    switched.SetEnabled(!switched.IsEnabled());
    auto& fitter = Get<Custom_UI_Fitter>("Switch");
    fitter.SetEnabled(false);
    fitter.SetEnabled(true);
    if (c.fitterEnabled) EXPECT_EQ(switched.IsEnabled(), *c.fitterEnabled);
    else EXPECT_TRUE(log->ContainsSubstring("the fitter is left as it is"));
}

// 16:9 is 1.7778. 1919 / 1080 = 1.7769 is just below it and turns the fitter on, while 1920 x 1080
// and 1280 x 720 both hit the ratio exactly and must leave it off, with no rounding error tipping
// either of them over. Portrait, at 0.46, counts as narrower too. NoHeight has no ratio, so no
// decision is made.
INSTANTIATE_TEST_SUITE_P(Cases, CustomUiFitterTest,
                         ::testing::Values(ScreenShapeCase{"Tablet4By3", 2048, 1536, true},
                                           ScreenShapeCase{"Phone19Point5By9", 2532, 1170, false},
                                           ScreenShapeCase{"Exact16By9", 1920, 1080, false},
                                           ScreenShapeCase{"Exact16By9Small", 1280, 720, false},
                                           ScreenShapeCase{"JustNarrower", 1919, 1080, true},
                                           ScreenShapeCase{"Portrait", 1080, 2340, true},
                                           ScreenShapeCase{"NoHeight", 1080, 0, std::nullopt}),
                         [](const auto& p) { return std::string(p.param.name); });

class KitElementsTest : public test::KitFixture {};

// The glued rectangle starts with a wrong size, position, pivot and scale, so each of them has to
// be reset for it to cover the frame. The frame's pivot is off-centre to show that the pivot is
// taken over as well.
TEST_F(KitElementsTest, ACopierMovesIntoItsParentAndFillsIt) {
    Load([](eng::SceneObject& canvas) {
        auto& frame = canvas.CreateChild("Frame");
        auto& frameRect = frame.Add<eng::RectTransform>();
        frameRect.sizeDelta = {300, 200};
        frameRect.anchoredPosition = {50, -80};
        frameRect.pivot = {0, 1};
        auto& glued = canvas.CreateChild("Glued");
        auto& rect = glued.Add<eng::RectTransform>();
        rect.StretchToParent();
        rect.sizeDelta = {-20, 35};
        rect.anchoredPosition = {9, 9};
        glued.GetTransform().localScale = {3, 3, 3};
        glued.Add<RectTransformCopier>().Parent = &frameRect;
        // This copier has no Parent, so it can only log a warning.
        canvas.CreateChild("Loose").Add<RectTransformCopier>();
    });
    auto& glued = *scene->Find("Glued");
    auto& rect = *glued.GetComponent<eng::RectTransform>();
    auto& frame = Get<eng::RectTransform>("Frame");
    EXPECT_EQ(glued.Parent(), &frame.GetSceneObject());
    EXPECT_EQ(rect.pivot, frame.pivot);
    EXPECT_EQ(glued.GetTransform().localScale, eng::Vector3::One);
    // Equal world rectangles cover the anchors, size and position in one comparison.
    EXPECT_EQ(rect.WorldRect(), frame.WorldRect());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, RectTransformCopier::kNoParent));
}

// ForceRebuildLayout changes the size within the call, while MarkForRebuild only queues the
// rectangle for the next frame's layout pass. The list starts with a height of 0 and takes the sum
// of its rows: 3 * 25 = 75, then 50 + 25 + 25 = 100.
TEST_F(KitElementsTest, ASelfRebuilderRebuildsNowOrAtTheNextLayoutPass) {
    Load([](eng::SceneObject& canvas) {
        auto& list = canvas.CreateChild("List");
        list.Add<eng::RectTransform>().sizeDelta = {100, 0};
        list.Add<eng::VerticalLayoutGroup>().childForceExpandHeight = false;
        list.Add<eng::ContentSizeFitter>().verticalFit = eng::ContentSizeFitter::FitMode::PreferredSize;
        list.Add<SelfLayoutRebuilder>();
        for (int i = 0; i < 3; ++i) {
            auto& row = list.CreateChild("Row" + std::to_string(i));
            row.Add<eng::RectTransform>();
            row.Add<eng::LayoutElement>().preferredHeight = 25;
        }
    });
    auto& rebuilder = Get<SelfLayoutRebuilder>("List");
    auto& rect = Get<eng::RectTransform>("List");
    rebuilder.ForceRebuildLayout();
    EXPECT_FLOAT_EQ(rect.Size().y, 75);
    Get<eng::LayoutElement>("Row0").preferredHeight = 50;
    rebuilder.MarkForRebuild();
    // Still the old height: the row has changed, but the layout has not run since.
    EXPECT_FLOAT_EQ(rect.Size().y, 75);
    EXPECT_TRUE(eng::LayoutRebuilder::Get().IsMarked(rect));
    Step();
    EXPECT_FLOAT_EQ(rect.Size().y, 100);
}

TEST_F(KitElementsTest, AnIconTurnsClockwiseAtItsSpeed) {
    Load([](eng::SceneObject& canvas) {
        auto& icon = canvas.CreateChild("Icon");
        icon.Add<eng::RectTransform>();
        icon.Add<IconRotator>();
        canvas.CreateChild("Fast").Add<IconRotator>().speed = 90;
    });
    RunFor(1.0);
    // Clockwise means a falling z angle, and the angles are reported from 0 to 360. The default
    // speed gives 2 degrees in one second, so 0 - 2 reads as 358.
    EXPECT_NEAR(scene->Find("Icon")->GetTransform().LocalEulerAngles().z, 358.0f, 1e-3f);
    // 90 degrees in one second, read as 360 - 90. The tolerance is wider since the larger steps of
    // many frames add up more rounding.
    EXPECT_NEAR(scene->Find("Fast")->GetTransform().LocalEulerAngles().z, 270.0f, 1e-2f);
}

}  // namespace
