/*
 * Tests the dependency registry, which holds one component per exact type, and the ways a
 * component's fields are filled from it. Resolve walks the fields a component reports through
 * VisitFields: required ones throw when nothing is registered, optional ones become null, and
 * promised ones are recorded until a matching registration arrives. The registry and the pending
 * promises are shared by all DI calls and start empty with each engine, so the order of
 * registering and resolving within a test decides the outcome.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/DI.h"
#include "app/foundation/DIFieldAttributes.h"
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

// These carry no data; only their types matter, as registry keys and as the names that appear in
// error and log messages.
class Alpha : public eng::Behaviour {};
class Beta : public eng::Behaviour {};
class Gamma : public eng::Behaviour {};
class DerivedAlpha : public Alpha {};

// Required Alpha, then required Beta, then optional Gamma: the order matters for the error case.
class Needy : public eng::Behaviour {
public:
    eng::Ref<Alpha> alpha;
    eng::Ref<Beta> beta;
    eng::Ref<Gamma> gamma;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Inject(alpha, "alpha");
        v.Inject(beta, "beta");
        v.TryInject(gamma, "gamma");
        eng::Behaviour::VisitFields(v);
    }
};

class Waiting : public eng::Behaviour {
public:
    eng::Ref<Alpha> alpha;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Promise(alpha, "alpha");
        eng::Behaviour::VisitFields(v);
    }
};

// Same field as Waiting under another class name, so that log lines, which name the dependant's
// class, can tell two waiting components apart.
class OtherWaiting : public eng::Behaviour {
public:
    eng::Ref<Alpha> alpha;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Promise(alpha, "alpha");
        eng::Behaviour::VisitFields(v);
    }
};

class BaseConsumer : public eng::Behaviour {
public:
    eng::Ref<Gamma> gamma;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Inject(gamma, "gamma");
        eng::Behaviour::VisitFields(v);
    }
};

class DerivedConsumer : public BaseConsumer {
public:
    eng::Ref<Alpha> alpha;
    eng::Ref<Beta> beta;
    // Own fields are visited before the base's. With Gamma missing, alpha is therefore filled and
    // the promise for beta recorded before the base's required field throws.
    void VisitFields(eng::FieldVisitor& v) override {
        v.Inject(alpha, "alpha");
        v.Promise(beta, "beta");
        BaseConsumer::VisitFields(v);
    }
};

class RequiredAndPromised : public eng::Behaviour {
public:
    eng::Ref<Alpha> alpha;
    void VisitFields(eng::FieldVisitor& v) override {
        // Carries both marks at once, with the promise listed first, to show that the required
        // mark wins regardless.
        v.Field(alpha, "alpha", FieldMarks<PromiseFieldAttribute, InjectFieldAttribute>());
        eng::Behaviour::VisitFields(v);
    }
};

class BaseTyped : public eng::Behaviour {
public:
    eng::Ref<Alpha> alpha;
    void VisitFields(eng::FieldVisitor& v) override {
        v.TryInject(alpha, "alpha");
        eng::Behaviour::VisitFields(v);
    }
};

class DITest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("Test", [](eng::SceneBuilder&) {});
        scene = &engine->Scenes().LoadScene("Test");
    }

    // A component on a fresh root object of the test scene (awake at once).
    template <class T>
    T& Make(const std::string& name = "o") {
        return scene->CreateRoot(name).Add<T>();
    }

    eng::Scene* scene = nullptr;
};

TEST_F(DITest, GetAndTryGetFindOnlyTheExactType) {
    auto& derived = Make<DerivedAlpha>();
    DI::AddToRegistry(derived);
    EXPECT_EQ(&DI::Get<DerivedAlpha>(), &derived);
    EXPECT_EQ(DI::TryGet<Alpha>(), nullptr) << "a derived type is not found through its base";
    // Written as try and catch because the message is checked as well as the type; FAIL covers the
    // case where Get returns normally.
    try {
        DI::Get<Alpha>();
        FAIL() << "Get of an unregistered type must fail";
    } catch (const DependencyError& e) {
        EXPECT_STREQ(e.what(), "[Dependency Injection] No value for Alpha registered!");
    }

    // The same exact-type rule holds for field injection: DerivedAlpha is registered and would fit
    // the Ref<Alpha>, yet the optional field stays null.
    auto& consumer = Make<BaseTyped>();
    DI::Resolve(consumer);
    EXPECT_EQ(consumer.alpha, nullptr);
}

TEST_F(DITest, SecondRegistrationOfATypeKeepsTheFirstWithAWarning) {
    auto& first = Make<Alpha>("a1");
    auto& second = Make<Alpha>("a2");
    DI::AddToRegistry(first);
    DI::AddToRegistry(second);
    EXPECT_EQ(&DI::Get<Alpha>(), &first);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[DI] Object of type Alpha already registered!"));
}

TEST_F(DITest, RemovingAnotherInstanceOfTheTypeStillRemovesTheEntry) {
    auto& registered = Make<Alpha>("a1");
    auto& other = Make<Alpha>("a2");
    DI::AddToRegistry(registered);
    // Removal goes by type, not by instance: passing other clears the entry that holds registered.
    DI::RemoveFromRegistry(other);
    EXPECT_EQ(DI::TryGet<Alpha>(), nullptr);
    DI::RemoveFromRegistry(other);  // nothing there: no effect, no error
}

TEST_F(DITest, ResolveFillsRequiredAndOptionalFields) {
    auto& alpha = Make<Alpha>();
    auto& beta = Make<Beta>();
    auto& gamma = Make<Gamma>();
    // Each object is passed as an eng::Component&, so the registry key has to come from the
    // run-time type; a key taken from the static type would put all three under Component.
    for (eng::Component* c : std::vector<eng::Component*>{&alpha, &beta, &gamma}) DI::AddToRegistry(*c);
    auto& needy = Make<Needy>();
    EXPECT_EQ(&DI::Resolve(needy), &needy);
    EXPECT_EQ(needy.alpha, &alpha);
    EXPECT_EQ(needy.beta, &beta);
    EXPECT_EQ(needy.gamma, &gamma);
}

TEST_F(DITest, MissingRequiredFieldEndsResolveAndLeavesLaterFieldsUntouched) {
    auto& alpha = Make<Alpha>();
    auto& gamma = Make<Gamma>();
    DI::AddToRegistry(alpha);
    DI::AddToRegistry(gamma);
    auto& needy = Make<Needy>();
    auto& sceneGamma = Make<Gamma>("scene value");
    // Gamma is registered, so a Resolve that went on past the missing Beta would replace this
    // value. Its survival shows that the walk stopped.
    needy.gamma = &sceneGamma;

    EXPECT_THROW(
        {
            try {
                DI::Resolve(needy);
            } catch (const DependencyError& e) {
                EXPECT_STREQ(e.what(), "[Dependency Injection] No value for Beta registered!");
                // The inner catch checks the text, then rethrows so that EXPECT_THROW can still
                // see the exception and check its type.
                throw;
            }
        },
        DependencyError);
    EXPECT_EQ(needy.alpha, &alpha) << "fields before the missing one are filled";
    EXPECT_EQ(needy.beta, nullptr);
    EXPECT_EQ(needy.gamma, &sceneGamma) << "fields after the missing one stay as they were";
}

TEST_F(DITest, OptionalFieldIsOverwrittenWithNullWhenNothingIsRegistered) {
    DI::AddToRegistry(Make<Alpha>());
    DI::AddToRegistry(Make<Beta>());
    auto& needy = Make<Needy>();
    // A value set beforehand does not survive: unlike a field after a failed one, an optional
    // field that is reached is always written, here with null.
    needy.gamma = &Make<Gamma>("scene value");
    DI::Resolve(needy);
    EXPECT_EQ(needy.gamma, nullptr);
}

TEST_F(DITest, OwnClassIsResolvedBeforeItsBase) {
    auto& alpha = Make<Alpha>();
    DI::AddToRegistry(alpha);
    auto& consumer = Make<DerivedConsumer>();
    EXPECT_THROW(DI::Resolve(consumer), DependencyError) << "the base's Gamma is missing";
    EXPECT_EQ(consumer.alpha, &alpha);
    EXPECT_EQ(DI::PendingPromiseCount(), 1u) << "the own class's promise was made before the base failed";

    auto& beta = Make<Beta>();
    // The exception did not roll back the promise, so a consumer whose Resolve failed still
    // receives its Beta when one is registered.
    DI::AddToRegistry(beta);
    EXPECT_EQ(consumer.beta, &beta);
}

TEST_F(DITest, FieldMarkedRequiredAndPromisedIsRequired) {
    auto& consumer = Make<RequiredAndPromised>();
    EXPECT_THROW(DI::Resolve(consumer), DependencyError);
    EXPECT_EQ(DI::PendingPromiseCount(), 0u);
    // Registering Alpha afterwards would fill the field if a promise had been left behind.
    DI::AddToRegistry(Make<Alpha>());
    EXPECT_EQ(consumer.alpha, nullptr) << "no promise was recorded for it";
}

TEST_F(DITest, PromiseOfARegisteredTypeIsFilledAtOnceWithTheLateInjectionLine) {
    auto& alpha = Make<Alpha>();
    DI::AddToRegistry(alpha);
    auto& waiting = Make<Waiting>();
    DI::Resolve(waiting);
    EXPECT_EQ(waiting.alpha, &alpha);
    // The late-injection line is logged even though nothing had to wait, so it marks a promise
    // being filled and not a delay.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[DI] Late injection: field: Alpha, dependant: Waiting"));
    EXPECT_EQ(DI::PendingPromiseCount(), 0u);
}

TEST_F(DITest, PromisesAreFilledByALaterRegistrationInRecordingOrder) {
    auto& first = Make<Waiting>("first");
    auto& second = Make<OtherWaiting>("second");
    std::vector<std::string> filled;
    // The optional callback receives the type that was filled. Both callbacks append to one
    // vector, which therefore records the order of filling.
    DI::Resolve(first, [&](const eng::TypeKey& type) { filled.push_back("first:" + type.Name()); });
    DI::Resolve(second, [&](const eng::TypeKey& type) { filled.push_back("second:" + type.Name()); });
    EXPECT_EQ(DI::PendingPromiseCount(), 2u);
    EXPECT_FALSE(log->ContainsSubstring("Late injection"));

    auto& alpha = Make<Alpha>();
    DI::AddToRegistry(alpha);
    EXPECT_EQ(first.alpha, &alpha);
    EXPECT_EQ(second.alpha, &alpha);
    EXPECT_EQ(filled, (std::vector<std::string>{"first:Alpha", "second:Alpha"}));
    int a = log->IndexOf("[DI] Late injection: field: Alpha, dependant: Waiting");
    int b = log->IndexOf("[DI] Late injection: field: Alpha, dependant: OtherWaiting");
    // The first line must be found before the positions are compared, since b > a says nothing
    // about order when a is not a real position.
    ASSERT_GE(a, 0);
    EXPECT_GT(b, a);
    EXPECT_EQ(DI::PendingPromiseCount(), 0u);

    // Filled promises are gone: a second instance of the type fills nothing again.
    DI::RemoveFromRegistry(alpha);
    // The removal comes first because a second registration would otherwise be refused and prove
    // nothing. Fields already filled keep the old instance, as removal does not clear them.
    DI::AddToRegistry(Make<Alpha>("later"));
    EXPECT_EQ(first.alpha, &alpha);
    EXPECT_EQ(filled.size(), 2u);
}

TEST_F(DITest, SameArgsAreRecordedOnce) {
    auto& waiting = Make<Waiting>();
    // Captures the field description that Resolve would normally get from the visit, so the test
    // can build the promise arguments by hand and pass the same object twice.
    struct Grab : eng::FieldVisitor {
        std::optional<eng::RefField> field;
        void VisitRef(const eng::RefField& f) override { field = f; }
    } grab;
    waiting.VisitFields(grab);
    ASSERT_TRUE(grab.field);
    int calls = 0;
    auto args = std::make_shared<DI::PromiseFieldArgs>(
        DI::PromiseFieldArgs{eng::Ref<eng::Component>(waiting), *grab.field, [&](const eng::TypeKey&) { ++calls; }});
    DI::InjectPromise(args);
    DI::InjectPromise(args);
    EXPECT_EQ(DI::PendingPromiseCount(), 1u);
    DI::AddToRegistry(Make<Alpha>());
    // Recording the promise twice would call back twice for a single registration.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(waiting.alpha);
}

TEST_F(DITest, PromiseOfADestroyedDependantIsDroppedWithoutWriteOrCall) {
    auto& doomed = scene->CreateRoot("doomed").Add<Waiting>();
    auto& survivor = Make<OtherWaiting>("survivor");
    int doomedCalls = 0;
    DI::Resolve(doomed, [&](const eng::TypeKey&) { ++doomedCalls; });
    DI::Resolve(survivor);
    eng::Destroy(doomed.GetSceneObject());
    // The destruction has to go through before the count is read; after that the dead component's
    // promise no longer counts as pending.
    Step();
    EXPECT_EQ(DI::PendingPromiseCount(), 1u) << "only the survivor still waits";

    auto& alpha = Make<Alpha>();
    DI::AddToRegistry(alpha);
    EXPECT_EQ(doomedCalls, 0);
    EXPECT_EQ(survivor.alpha, &alpha);
    EXPECT_FALSE(log->Contains("[DI] Late injection: field: Alpha, dependant: Waiting"));
    EXPECT_EQ(DI::PendingPromiseCount(), 0u);
}

// An entry whose object was destroyed stops counting without RemoveFromRegistry being called:
// lookups miss it, promises wait, and a new instance may take its place.
TEST_F(DITest, DestroyedEntryReadsAsMissingAndItsReplacementFillsPendingPromises) {
    auto& oldAlpha = scene->CreateRoot("old").Add<Alpha>();
    DI::AddToRegistry(oldAlpha);
    eng::Destroy(oldAlpha.GetSceneObject());
    Step();
    EXPECT_EQ(DI::TryGet<Alpha>(), nullptr);
    EXPECT_THROW(DI::Get<Alpha>(), DependencyError);

    auto& waiting = Make<Waiting>();
    DI::Resolve(waiting);
    EXPECT_EQ(DI::PendingPromiseCount(), 1u);

    auto& newAlpha = Make<Alpha>("new");
    DI::AddToRegistry(newAlpha);
    EXPECT_EQ(&DI::Get<Alpha>(), &newAlpha);
    // The usual keep-the-first rule applies to living entries only; a dead one is replaced without
    // a warning.
    EXPECT_FALSE(log->Contains(eng::LogLevel::Warning, "[DI] Object of type Alpha already registered!"));
    EXPECT_EQ(waiting.alpha, &newAlpha) << "the new instance fills what waited for the type";
}

TEST_F(DITest, EachEngineStartsWithAnEmptyRegistry) {
    DI::AddToRegistry(Make<Alpha>());
    // Alpha is left registered on purpose, so an entry carried over to the next engine would be
    // found. The scene pointer came from the old engine and must not be used after this.
    engine.reset();
    engine = std::make_unique<eng::Engine>();
    EXPECT_EQ(DI::TryGet<Alpha>(), nullptr);
    EXPECT_EQ(DI::PendingPromiseCount(), 0u);
}

}  // namespace
