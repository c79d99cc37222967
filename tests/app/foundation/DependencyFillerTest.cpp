/*
 * Checks that a DependencyFiller enters the components under it into DI when its scene loads and
 * takes them out when the scene unloads. Client and Trap call DI::Resolve from Awake: an Inject
 * field is filled in that call, while a Promise field can wait for a type that a later
 * registration brings. SetUp defines two scenes, and the tests load them by name and call Step
 * before looking at DI, because loading and unloading are asynchronous. One test adds a scene of
 * its own in which filling a promise throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/foundation/DI.h"
#include "app/foundation/DependencyFiller.h"
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

class Service : public eng::Behaviour {};
class HiddenService : public eng::Behaviour {};
class NestedService : public eng::Behaviour {};
class Failing : public eng::Behaviour {};
class AfterFailing : public eng::Behaviour {};

// Resolves itself when created, as the app's consumers do.
class Client : public eng::Behaviour {
public:
    eng::Ref<Service> service;
    eng::Ref<NestedService> later;
    // Set after Resolve returns, so it stays false if Resolve throws.
    bool resolved = false;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Inject(service, "service");
        v.Promise(later, "later");
        eng::Behaviour::VisitFields(v);
    }

protected:
    void Awake() override {
        DI::Resolve(*this);
        resolved = true;
    }
};

// Waits for Failing (and wakes before fillers); its fill callback fails, which makes the registering filler fail.
class Trap : public eng::Behaviour {
public:
    eng::Ref<Failing> failing;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Promise(failing, "failing");
        eng::Behaviour::VisitFields(v);
    }
    // One below the filler's order. Trap's promise for Failing is then already waiting when the
    // filler registers Failing, and the callback fires inside the filler's walk.
    int ExecutionOrder() const override { return DependencyFiller::kExecutionOrder - 1; }

protected:
    void Awake() override {
        // Nothing throws in this Awake: the callback runs later, at the moment the promise is
        // filled.
        DI::Resolve(*this, [](const eng::TypeKey&) { throw std::runtime_error("fill callback failed"); });
    }
};

class DependencyFillerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("Services", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Services");
            root.Add<DependencyFiller>().SCOPE = "Services";
            // The client sits before the service in the hierarchy; the filler still wakes first.
            root.CreateChild("client").Add<Client>();
            root.CreateChild("service").Add<Service>();
            auto& hidden = root.CreateChild("hidden");
            hidden.Add<HiddenService>();
            // Switched off while the scene is still being built, so the filler meets an inactive
            // object when it walks the hierarchy.
            hidden.SetActive(false);
            auto& nested = root.CreateChild("nested");
            // Holds nothing but its filler, and lies inside the outer filler's hierarchy, so it
            // would show up as a warning if the two walks registered the same thing.
            nested.Add<DependencyFiller>().SCOPE = "Nested";
        });
        engine->Scenes().Define("Later", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Later");
            root.Add<DependencyFiller>().SCOPE = "Later";
            // NestedService is found in this scene alone, so the promise that Client makes for it
            // stays open until "Later" is loaded.
            root.Add<NestedService>();
        });
    }
};

TEST_F(DependencyFillerTest, RegistersItsSceneOnLoadAndUnregistersOnUnload) {
    engine->Scenes().LoadSceneAsync("Services");
    Step();
    auto* scene = engine->Scenes().GetSceneByName("Services");
    ASSERT_NE(scene, nullptr);
    auto* client = scene->Root(0).GetComponentInChildren<Client>(true);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->resolved);
    EXPECT_NE(DI::TryGet<Service>(), nullptr);
    EXPECT_EQ(client->service, DI::TryGet<Service>());
    EXPECT_NE(DI::TryGet<HiddenService>(), nullptr) << "inactive objects count";
    EXPECT_NE(DI::TryGet<Client>(), nullptr);
    EXPECT_EQ(DI::TryGet<DependencyFiller>(), nullptr) << "fillers never register themselves or each other";
    EXPECT_TRUE(log->Texts(eng::LogLevel::Warning).empty()) << "the nested filler registers nothing twice";

    engine->Scenes().UnloadSceneAsync("Services");
    Step();
    EXPECT_EQ(DI::TryGet<Service>(), nullptr);
    EXPECT_EQ(DI::TryGet<HiddenService>(), nullptr);
    EXPECT_EQ(DI::TryGet<Client>(), nullptr);
}

TEST_F(DependencyFillerTest, PromiseIsFilledWhenALaterSceneBringsTheType) {
    engine->Scenes().LoadSceneAsync("Services");
    Step();
    auto* client = engine->Scenes().GetSceneByName("Services")->Root(0).GetComponentInChildren<Client>(true);
    // "Services" has no NestedService; the promise stays null without keeping Client from
    // resolving.
    EXPECT_EQ(client->later, nullptr);

    engine->Scenes().LoadSceneAsync("Later");
    Step();
    ASSERT_NE(DI::TryGet<NestedService>(), nullptr);
    EXPECT_EQ(client->later, DI::TryGet<NestedService>());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[DI] Late injection: field: NestedService, dependant: Client"));

    // Reloading the later scene brings new instances; the filled promise is not filled again.
    engine->Scenes().UnloadSceneAsync("Later");
    Step();
    EXPECT_EQ(client->later, nullptr) << "the handle reads null once its scene is gone";
    engine->Scenes().LoadSceneAsync("Later");
    Step();
    // Null although a NestedService is back: the first fill used up the promise, so the count
    // below stays at 1.
    EXPECT_EQ(client->later, nullptr);
    EXPECT_EQ(log->Count("[DI] Late injection: field: NestedService, dependant: Client"), 1);
}

TEST_F(DependencyFillerTest, ClientOfAnUnloadedSceneIsNeverFilled) {
    engine->Scenes().LoadSceneAsync("Services");
    Step();
    // Client goes away while its promise is still open, so nobody is waiting when "Later"
    // registers NestedService.
    engine->Scenes().UnloadSceneAsync("Services");
    Step();
    engine->Scenes().LoadSceneAsync("Later");
    Step();
    EXPECT_FALSE(log->ContainsSubstring("Late injection")) << "the promise of the destroyed client was dropped";
}

TEST_F(DependencyFillerTest, ErrorDuringTheWalkLogsScopeAndMessageAndStopsThere) {
    engine->Scenes().Define("Trapped", [](eng::SceneBuilder& s) {
        s.Object("trap").Add<Trap>();
        auto& root = s.Object("Broken");
        root.Add<DependencyFiller>().SCOPE = "Broken";
        root.CreateChild("first").Add<Failing>();
        root.CreateChild("second").Add<AfterFailing>();
    });
    engine->Scenes().LoadSceneAsync("Trapped");
    Step();
    auto errors = log->Texts(eng::LogLevel::Error);
    // The walk reaches "first", registers Failing and thereby fills Trap's promise, which throws.
    // The filler catches this and writes two entries, its scope and then the exception's message,
    // and does not go on to "second".
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "SCOPE: Broken");
    EXPECT_EQ(errors[1], "fill callback failed");
    EXPECT_NE(DI::TryGet<Failing>(), nullptr) << "the failing component itself was registered";
    EXPECT_EQ(DI::TryGet<AfterFailing>(), nullptr) << "components after it are not";
}

}  // namespace
