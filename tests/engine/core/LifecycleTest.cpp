/*
 * Steps a real engine frame by frame and checks the order in which it calls its components. Each
 * test defines a scene, loads it and compares the recorded calls with an expected list. Recorder
 * components append "tag.Callback" strings to the fixture's list through a global pointer, since
 * the engine creates them and they have no other link to the test. Scene events push into the same
 * list, so their place among the component calls can be checked too.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "tests/support/EngineFixture.h"

namespace {

// Set only while a LifecycleTest runs; a Recorder that finds it null drops its note.
std::vector<std::string>* journal = nullptr;

class Recorder : public eng::Behaviour {
public:
    std::string tag = "r";
    bool throwInUpdate = false;
    int order = 0;

    int ExecutionOrder() const override { return order; }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        // Noted before the throw, so a failing Update still shows in the list.
        Note("Update");
        if (throwInUpdate) throw std::runtime_error("boom in " + tag);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationFocus(bool focus) override { Note(focus ? "Focus" : "Unfocus"); }

private:
    void Note(const char* what) {
        if (journal) journal->push_back(tag + "." + what);
    }
};

class LifecycleTest : public test::EngineFixture {
protected:
    void SetUp() override { journal = &calls; }
    // The engine has to go first: destroying it can still call components, which write through
    // journal into calls. Left to the base class, it would outlive calls, because members of a
    // derived class are destroyed before those of its base.
    void TearDown() override {
        engine.reset();
        journal = nullptr;
    }
    std::vector<std::string> calls;
};

TEST_F(LifecycleTest, SceneLoadRunsAwakeEnableThenLoadedThenStartBeforeUpdate) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        auto& root = s.Object("root");
        // The tag is set after Add returns, yet "a.Awake" is expected below, so components wake
        // only once this function has built the scene.
        root.Add<Recorder>().tag = "a";
        root.CreateChild("child").Add<Recorder>().tag = "b";
    });
    engine->Scenes().sceneLoaded.Add([&](eng::Scene& scene) { calls.push_back("loaded " + scene.Name()); });
    engine->Scenes().LoadSceneAsync("S");
    EXPECT_TRUE(calls.empty()) << "an additive load completes in a later frame";
    Step();
    // Awake and OnEnable run as a pair for each component, while Start, Update and LateUpdate each
    // pass over all components before the next begins.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "loaded S", "a.Start",
                                               "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, ExecutionOrderComesBeforeHierarchyOrder) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        auto& root = s.Object("root");
        auto& late = root.Add<Recorder>();
        late.tag = "late";
        late.order = 10;
        // The child gets the lower number and has to wake first, although hierarchy order would
        // put its parent ahead.
        auto& early = root.CreateChild("c").Add<Recorder>();
        early.tag = "early";
        early.order = -10;
    });
    engine->Scenes().LoadScene("S");
    // LoadScene wakes the components before it returns, so no Step is needed for these entries.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "early.Awake");
    Step();
    EXPECT_EQ(calls.back(), "late.LateUpdate");
}

TEST_F(LifecycleTest, InactiveObjectWakesOnFirstActivation) {
    eng::SceneObject* child = nullptr;
    engine->Scenes().Define("S", [&](eng::SceneBuilder& s) {
        child = &s.Object("root").CreateChild("off");
        child->Add<Recorder>().tag = "x";
        // Switched off while the scene is still being built, so the load and a full frame leave no
        // call at all.
        child->SetActive(false);
    });
    engine->Scenes().LoadScene("S");
    Step();
    EXPECT_TRUE(calls.empty());
    // Awake and OnEnable run inside this call; Start waits for the next frame and becomes the
    // third entry, calls[2].
    child->SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"x.Awake", "x.OnEnable"}));
    Step();
    EXPECT_EQ(calls[2], "x.Start");
    calls.clear();
    child->SetActive(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"x.OnDisable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrameAndHandlesReadNull) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("o").Add<Recorder>().tag = "d"; });
    auto& scene = engine->Scenes().LoadScene("S");
    auto* rec = scene.Root(0).GetComponent<Recorder>();
    eng::Ref<Recorder> ref(rec);
    Step();
    calls.clear();
    eng::Destroy(scene.Root(0));
    EXPECT_TRUE(ref) << "still alive until the destroy phase";
    Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref, nullptr);
    // The object still gets its Update and LateUpdate in the frame after Destroy, and is taken
    // down only after them.
    EXPECT_EQ(calls, (std::vector<std::string>{"d.Update", "d.LateUpdate", "d.OnDisable", "d.OnDestroy"}));
    EXPECT_EQ(scene.RootCount(), 0u);
    EXPECT_THROW(ref->tag, eng::NullReferenceError);
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndTheFrameGoesOn) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        auto& root = s.Object("root");
        auto& bad = root.Add<Recorder>();
        bad.tag = "bad";
        bad.throwInUpdate = true;
        root.Add<Recorder>().tag = "good";
    });
    engine->Scenes().LoadScene("S");
    // Two frames and two logged errors show that a component which throws is not switched off but
    // is updated again.
    Step(2);
    EXPECT_EQ(log->Count("boom in bad"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "good.Update"), 2);
}

TEST_F(LifecycleTest, UnloadDestroysTheSceneThenAnnouncesIt) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("o").Add<Recorder>().tag = "u"; });
    engine->Scenes().LoadScene("S");
    engine->Scenes().sceneUnloaded.Add([&](eng::Scene& scene) { calls.push_back("unloaded " + scene.Name()); });
    Step();
    calls.clear();
    auto op = engine->Scenes().UnloadSceneAsync("S");
    EXPECT_FALSE(op.IsDone());
    Step();
    EXPECT_TRUE(op.IsDone());
    // There is no "u.Update" here: the unload happens before the frame's updates, unlike Destroy.
    // The event comes after the objects are gone, with the scene's name still readable.
    EXPECT_EQ(calls, (std::vector<std::string>{"u.OnDisable", "u.OnDestroy", "unloaded S"}));
    EXPECT_FALSE(engine->Scenes().IsLoaded("S"));
}

TEST_F(LifecycleTest, DisablingAComponentStopsItsUpdatesButNotItsObject) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("o").Add<Recorder>().tag = "e"; });
    auto& scene = engine->Scenes().LoadScene("S");
    auto* rec = scene.Root(0).GetComponent<Recorder>();
    Step();
    calls.clear();
    rec->SetEnabled(false);
    Step();
    rec->SetEnabled(true);
    // The frame between the two switches adds nothing, and enabling again calls OnEnable at once
    // without a second Awake.
    EXPECT_EQ(calls, (std::vector<std::string>{"e.OnDisable", "e.OnEnable"}));
}

TEST_F(LifecycleTest, FocusReachesActiveComponents) {
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("o").Add<Recorder>().tag = "f"; });
    engine->Scenes().LoadScene("S");
    calls.clear();
    // No Step has run since the load, so focus changes reach a component even before its Start.
    engine->SetApplicationFocus(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"f.Unfocus"}));
}

}  // namespace
