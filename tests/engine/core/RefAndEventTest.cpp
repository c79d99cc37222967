/*
 * Covers the links that must survive the destruction of a component: Ref handles, which then read
 * as null, and Event handlers tied to an owner, which are then skipped. Both rely on Step to carry
 * out the deferred Destroy. A last test checks how type names are spelled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeName.h"
#include "tests/support/EngineFixture.h"

namespace outer::inner {
// Lives in a named namespace, since the expected qualified name is spelled out in full below.
class Named : public eng::Behaviour {};
}  // namespace outer::inner

namespace {

class Target : public eng::Behaviour {
public:
    int calls = 0;
};

using RefAndEventTest = test::EngineFixture;

TEST_F(RefAndEventTest, HandlesCompareByTargetAndReadNullAfterDestroy) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("a").Add<Target>(); });
    auto& scene = engine->Scenes().LoadScene("S");
    auto* target = scene.Root(0).GetComponent<Target>();
    eng::Ref<Target> a(target), b(*target);
    // A handle converts to one of a base type and still compares equal, because both point at the
    // same component.
    eng::Ref<eng::Component> base = a;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(base == a);
    EXPECT_FALSE(a == nullptr);
    eng::Destroy(*target);
    Step();
    EXPECT_TRUE(a == nullptr);
    EXPECT_TRUE(a.IsDangling());
    // A handle that was never set reads as null too; IsDangling tells it apart from one whose
    // target has died.
    EXPECT_FALSE(eng::Ref<Target>().IsDangling());
}

TEST_F(RefAndEventTest, EventsRunInSubscriptionOrderAndSkipDestroyedOwners) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        s.Object("a").Add<Target>();
        s.Object("b").Add<Target>();
    });
    auto& scene = engine->Scenes().LoadScene("S");
    auto* a = scene.Root(0).GetComponent<Target>();
    auto* b = scene.Root(1).GetComponent<Target>();
    std::vector<std::string> order;
    eng::Event<int> event;
    event.Add(*a, [&](int v) { order.push_back("a" + std::to_string(v)); });
    // This handler has no owner, so it stays until it is removed by the id that Add returns.
    auto id = event.Add([&](int v) { order.push_back("free" + std::to_string(v)); });
    event.Add(*b, [&, b](int v) {
        order.push_back("b" + std::to_string(v));
        b->calls++;
    });
    event.Invoke(1);
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "free1", "b1"}));
    EXPECT_EQ(event.Count(), 3u);

    eng::Destroy(*b);
    Step();
    event.Remove(id);
    order.clear();
    event.Invoke(2);
    EXPECT_EQ(order, (std::vector<std::string>{"a2"}));
    // Of three handlers, one was removed by id and one went with its destroyed owner, which leaves
    // the handler of a.
    EXPECT_EQ(event.Count(), 1u);
}

TEST_F(RefAndEventTest, HandlersAddedDuringInvokeRunNextTime) {
    eng::Event<> event;
    int late = 0;
    // Each Invoke adds one more inner handler. The first call only adds, and the second runs the
    // one added before it, so late is 1 and not 2.
    event.Add([&] { event.Add([&] { ++late; }); });
    event.Invoke();
    EXPECT_EQ(late, 0);
    event.Invoke();
    EXPECT_EQ(late, 1);
}

TEST(TypeNameTest, SimpleNamesDropNamespacesButKeepTemplateArguments) {
    EXPECT_EQ(eng::TypeName<outer::inner::Named>(), "Named");
    EXPECT_EQ(eng::QualifiedTypeName(typeid(outer::inner::Named)), "outer::inner::Named");
    // Only the outer name loses its namespace; the arguments keep theirs, and the default
    // allocator is spelled out.
    EXPECT_EQ(eng::TypeName<std::vector<int>>(), "vector<int, std::allocator<int> >");
}

}  // namespace
