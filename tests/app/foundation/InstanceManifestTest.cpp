/*
 * Covers registering instances by type and finding them again, from InstanceManifest itself
 * through InstancePromise and a Hub accessor to SingletonRegistry, a component that registers a
 * list when its scene is created. Register files an instance under its exact type, and promises
 * and accessors look it up there on demand. A destroyed instance reads as null and makes room for
 * a new one. The captured log is part of what is checked, down to the order of its entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/Hub.h"
#include "app/foundation/InstanceManifest.h"
#include "app/foundation/InstancePromise.h"
#include "app/foundation/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using Kit::InstanceManagement::Hub;
using Kit::InstanceManagement::InstanceManifest;
using Kit::InstanceManagement::InstancePromise;
using Kit::InstanceManagement::SingletonRegistry;

// CarRadio derives from Radio so that a lookup by base type would be noticed.
class Radio : public eng::Behaviour {};
class CarRadio : public Radio {};
class Clock : public eng::Behaviour {};

// An accessor class in the shape the app's accessors take.
class Accessors : public Hub {
public:
    // The promise supplies the instance or null, and Handle passes it on, logging an error when it
    // is null.
    static Radio* GetRadio() { return Handle(RadioPromise.Get()); }
    // Static, so it outlives a single test. The test that uses it assigns an empty promise at its
    // start and end.
    inline static InstancePromise<Radio> RadioPromise;
};

class InstanceManifestTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("S", [](eng::SceneBuilder&) {});
        scene = &engine->Scenes().LoadScene("S");
    }
    // Each call creates a root object of its own, so two components of one type can live side by
    // side. The scene owns them; callers get a reference.
    template <class T>
    T& Make(const std::string& name = "o") {
        return scene->CreateRoot(name).Add<T>();
    }
    eng::Scene* scene = nullptr;
};

TEST_F(InstanceManifestTest, RegistersUnderTheExactTypeOnly) {
    auto& carRadio = Make<CarRadio>();
    InstanceManifest::Register(carRadio);
    EXPECT_EQ(InstanceManifest::GetInstance<CarRadio>(), &carRadio);
    EXPECT_EQ(InstanceManifest::GetInstance<Radio>(), nullptr);
    EXPECT_EQ(InstanceManifest::GetInstance<Clock>(), nullptr);
    // A single entry: the two lookups that found nothing leave no trace in the log.
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[REG] registering CarRadio ... "}));
}

TEST_F(InstanceManifestTest, SecondLiveInstanceIsSkipped) {
    auto& first = Make<Radio>("first");
    auto& second = Make<Radio>("second");
    InstanceManifest::Register(first);
    InstanceManifest::Register(second);
    // The first instance keeps its place while it lives, and the newcomer is turned away with a
    // warning.
    EXPECT_EQ(InstanceManifest::GetInstance<Radio>(), &first);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[REG] instance of type Radio is already registered. Skipping registration."));
}

TEST_F(InstanceManifestTest, PromiseAsksAgainUntilFoundAndFollowsAReplacement) {
    InstancePromise<Radio> promise;
    EXPECT_EQ(promise.Get(), nullptr);
    auto& radio = scene->CreateRoot("first").Add<Radio>();
    InstanceManifest::Register(radio);
    EXPECT_EQ(promise.Get(), &radio) << "a miss is not kept";

    // The scene part holding it goes away and comes back with a new instance.
    eng::Destroy(radio.GetSceneObject());
    // The destruction has taken effect after this step. The promise had already found the radio,
    // yet reads null again instead of handing out a dead pointer.
    Step();
    EXPECT_EQ(InstanceManifest::GetInstance<Radio>(), nullptr);
    EXPECT_EQ(promise.Get(), nullptr);
    auto& replacement = Make<Radio>("second");
    InstanceManifest::Register(replacement);
    EXPECT_EQ(log->Count("[REG] registering Radio ... "), 2);
    EXPECT_EQ(promise.Get(), &replacement);
}

TEST_F(InstanceManifestTest, HubReportsAMissingInstance) {
    Accessors::RadioPromise = {};
    EXPECT_EQ(Accessors::GetRadio(), nullptr);
    EXPECT_EQ(log->Texts(eng::LogLevel::Error), (std::vector<std::string>{"[HUB] Radio is null!"}));
    auto& radio = Make<Radio>();
    InstanceManifest::Register(radio);
    // Drops the error from the failed call above, so the check below sees just the successful one.
    log->Clear();
    EXPECT_EQ(Accessors::GetRadio(), &radio);
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty());
    Accessors::RadioPromise = {};
}

class SingletonRegistryTest : public test::EngineFixture {};

TEST_F(SingletonRegistryTest, RegistersItsListInOrderWhenCreated) {
    engine->Scenes().Define("Systems", [](eng::SceneBuilder& s) {
        auto& root = s.Object("Systems");
        auto& registry = root.Add<SingletonRegistry>();
        auto& clock = root.CreateChild("clock").Add<Clock>();
        auto& radio = root.CreateChild("radio").Add<Radio>();
        // The null entry shows that a gap does not stop the registration. It is counted in
        // "registering 3 systems" and then reported by its zero-based index, 2.
        registry.singletonsToRegister = {&clock, &radio, nullptr};
    });
    // Three frames pass before the load, so the registry wakes in frame 4, the number expected in
    // its log line.
    Step(3);
    engine->Scenes().LoadSceneAsync("Systems");
    Step();
    EXPECT_EQ(log->Texts(),
              (std::vector<std::string>{"[REG] Singleton registry: [frame 4] Systems - registering 3 systems",
                                        "[REG] registering Clock ... ", "[REG] registering Radio ... ",
                                        "[REG] Singleton registry: Systems - entry 2 is empty or destroyed. "
                                        "Skipping registration."}));
    EXPECT_NE(InstanceManifest::GetInstance<Clock>(), nullptr);
    EXPECT_NE(InstanceManifest::GetInstance<Radio>(), nullptr);
}

TEST_F(SingletonRegistryTest, ChildDepthCountsFromTheSceneRootUpTo100) {
    engine->Scenes().Define("Deep", [](eng::SceneBuilder&) {});
    auto& scene = engine->Scenes().LoadScene("Deep");
    eng::SceneObject* object = &scene.CreateRoot("level0");
    EXPECT_EQ(SingletonRegistry::GetChildDepth(*object, 0), 0.0f);
    // Pairs of true depth and expected result. The count stops at 100, so depths 101 and 150 both
    // give 100.
    std::vector<std::pair<int, float>> expected{{1, 1}, {2, 2}, {99, 99}, {100, 100}, {101, 100}, {150, 100}};
    // The loop extends a single chain downwards, so the depths in the table must not decrease.
    int level = 0;
    for (auto [depth, result] : expected) {
        while (level < depth) object = &object->CreateChild("level" + std::to_string(++level));
        EXPECT_EQ(SingletonRegistry::GetChildDepth(*object, 0), result) << "depth " << depth;
    }
    // The child is one level below the root, so a start of 5 gives 5 + 1 = 6.
    EXPECT_EQ(SingletonRegistry::GetChildDepth(scene.Root(0).Child(0), 5), 6.0f) << "count is the start";
}

TEST_F(SingletonRegistryTest, AutoFillTakesActiveBehavioursUpToTheDepthWhileTheSceneIsBuilt) {
    // Type names are copied out while the builder runs, because the test checks the list as
    // AutoFill left it at that point.
    std::vector<std::string> filled;
    SingletonRegistry* built = nullptr;
    engine->Scenes().Define("Systems", [&](eng::SceneBuilder& s) {
        auto& root = s.Object("Systems");
        auto& registry = root.Add<SingletonRegistry>();  // depth 0
        root.Add<Clock>();
        auto& level1 = root.CreateChild("level1");
        level1.Add<Radio>();
        auto& level2 = level1.CreateChild("level2");
        level2.Add<CarRadio>();
        level2.CreateChild("level3").Add<Clock>();  // too deep
        auto& off = root.CreateChild("off");
        off.Add<Radio>();
        off.SetActive(false);
        // Comes last in the builder because AutoFill reads the hierarchy as it stands, including
        // the object just switched off.
        registry.AutoFill();
        for (auto& ref : registry.singletonsToRegister) filled.push_back(ref->TypeName());
        built = &registry;
    });
    engine->Scenes().LoadSceneAsync("Systems");
    Step();
    // Depths 0, 1 and 2 are taken in that order. The second Clock at depth 3, the Radio on the
    // inactive object and the registry itself are left out.
    EXPECT_EQ(filled, (std::vector<std::string>{"Clock", "Radio", "CarRadio"}));

    // Once the scene runs, AutoFill leaves the list alone.
    built->singletonsToRegister.clear();
    built->AutoFill();
    EXPECT_TRUE(built->singletonsToRegister.empty());
}

}  // namespace
