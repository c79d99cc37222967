// The remembered component lookups answer as GetComponent does: derived types count, the first
// live one wins, a destroyed one is passed over, and one scan answers several types.

#include "engine/ui/ComponentTypeCache.h"

#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/UIImage.h"
#include "tests/support/EngineFixture.h"

namespace {

class ComponentTypeCacheTest : public test::EngineFixture {};

TEST_F(ComponentTypeCacheTest, AnswersAsGetComponentDoes) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        auto& o = s.Object("O");
        o.Add<eng::RectTransform>();
        o.Add<eng::UIImage>();
        o.Add<eng::VerticalLayoutGroup>();
        o.Add<eng::Graphic>();
        s.Object("Empty");
    });
    auto& scene = engine->Scenes().LoadScene("S");
    auto& o = *scene.Find("O");
    using Group = eng::HorizontalOrVerticalLayoutGroup;

    // A derived type is one of its bases; the first of several wins.
    EXPECT_EQ(eng::ComponentTypeCache<Group>::Find(o), o.GetComponent<Group>());
    EXPECT_NE(eng::ComponentTypeCache<Group>::Find(o), nullptr);
    EXPECT_EQ(eng::ComponentTypeCache<eng::Graphic>::Find(o), o.GetComponent<eng::UIImage>());
    EXPECT_EQ(eng::ComponentTypeCache<eng::LayoutElement>::Find(o), nullptr);
    EXPECT_EQ(eng::ComponentTypeCache<eng::Canvas>::Find(*scene.Find("Empty")), nullptr);

    auto [rect, element, group, graphic] =
        eng::ComponentTypeCache<eng::RectTransform, eng::LayoutElement, Group, eng::Graphic>::FindAll(o);
    EXPECT_EQ(rect, o.GetComponent<eng::RectTransform>());
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(group, o.GetComponent<Group>());
    EXPECT_EQ(graphic, o.GetComponent<eng::UIImage>());

    // Asked again (now from memory), and after the first graphic is destroyed.
    eng::Destroy(*o.GetComponent<eng::UIImage>());
    Step();
    EXPECT_EQ(eng::ComponentTypeCache<eng::Graphic>::Find(o), o.GetComponent<eng::Graphic>());
    EXPECT_NE(eng::ComponentTypeCache<eng::Graphic>::Find(o), nullptr);
}

}  // namespace
