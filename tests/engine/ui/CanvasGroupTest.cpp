/*
 * Checks how nested canvas groups combine into the values that apply to one object. The scene has
 * a group on Outer, none on Middle and another on Inner, so the lookups must climb through an
 * object without a group. Alpha is a product along that path, while the two flags are joined by a
 * logical and. The groups are changed in place and asked again without a frame step in between.
 */
#include "engine/ui/CanvasGroup.h"

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "tests/support/EngineFixture.h"

namespace {

class CanvasGroupTest : public test::EngineFixture {};

TEST_F(CanvasGroupTest, AlphaMultipliesAndTheFlagsHoldOnlyIfEveryGroupAboveHoldsThem) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        auto& outer = s.Object("Outer");
        outer.Add<eng::CanvasGroup>();
        auto& middle = outer.CreateChild("Middle");  // no group of its own
        auto& inner = middle.CreateChild("Inner");
        inner.Add<eng::CanvasGroup>();
        inner.Add<eng::Graphic>().color.a = 0.5f;
    });
    auto& scene = engine->Scenes().LoadScene("S");
    auto& outer = *scene.Root(0).GetComponent<eng::CanvasGroup>();
    auto& innerObject = *scene.Find("Inner");
    auto& inner = *innerObject.GetComponent<eng::CanvasGroup>();
    auto& middle = *scene.Find("Middle");

    outer.alpha = 0.5f;
    inner.alpha = 0.4f;
    // The object's own group counts too: 0.5 * 0.4 = 0.2. Middle has only Outer's 0.5, and the
    // graphic multiplies in its colour's alpha: 0.2 * 0.5 = 0.1.
    EXPECT_FLOAT_EQ(eng::CanvasGroup::EffectiveAlpha(innerObject), 0.2f);
    EXPECT_FLOAT_EQ(eng::CanvasGroup::EffectiveAlpha(middle), 0.5f);
    EXPECT_FLOAT_EQ(innerObject.GetComponent<eng::Graphic>()->EffectiveAlpha(), 0.1f);

    struct Case {
        bool outerInteractable, outerBlocks, innerInteractable, innerBlocks;
        bool interactable, blocks;
    };
    // The second and third cases clear one outer flag each, which shows that the two flags do not
    // affect one another.
    for (const Case& c : {Case{true, true, true, true, true, true}, Case{false, true, true, true, false, true},
                          Case{true, false, true, true, true, false}, Case{true, true, false, false, false, false}}) {
        outer.interactable = c.outerInteractable;
        outer.blocksRaycasts = c.outerBlocks;
        inner.interactable = c.innerInteractable;
        inner.blocksRaycasts = c.innerBlocks;
        EXPECT_EQ(eng::CanvasGroup::EffectiveInteractable(innerObject), c.interactable);
        EXPECT_EQ(eng::CanvasGroup::EffectiveBlocksRaycasts(innerObject), c.blocks);
    }

    // A disabled group does not count.
    outer.interactable = false;
    outer.SetEnabled(false);
    inner.interactable = true;
    EXPECT_TRUE(eng::CanvasGroup::EffectiveInteractable(innerObject));
    EXPECT_FLOAT_EQ(eng::CanvasGroup::EffectiveAlpha(innerObject), 0.4f);
}

}  // namespace
