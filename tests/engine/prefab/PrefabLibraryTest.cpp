/*
 * Adds JSON descriptions to an eng::PrefabLibrary, instantiates them in a loaded scene and
 * inspects the objects, the returned problems and the log. The fixture registers component and
 * asset types under the names the descriptions use, and a description has to be added before it
 * can be instantiated or asked for an asset. Linker is the main probe: it has a field for each
 * kind of reference and notes what it held when it woke. Problems inside an instance are collected
 * and logged while the rest is still built; an unknown key gives no root at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/prefab/TypeRegistry.h"
#include "tests/support/EngineFixture.h"

namespace {

// A data asset that can refer to another of its own type, which lets the tests follow references
// from asset to asset.
class Palette final : public eng::DataAsset {
public:
    eng::Color tint;
    std::string label;
    std::shared_ptr<Palette> fallback;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Field(tint, "tint");
        v.Field(label, "label");
        v.Field(fallback, "fallback");
    }
};

// Unlike Palette it is not registered as an asset type. Here a Picture comes only from the
// resource resolver.
class Picture final : public eng::DataAsset {
public:
    std::string path;
};

// Records what its fields held when it woke, to show that fields are set before Awake.
class Linker : public eng::Behaviour {
public:
    eng::Ref<Linker> partner;
    eng::Ref<eng::SceneObject> target;
    std::vector<eng::Ref<Linker>> group;
    std::shared_ptr<Palette> palette;
    std::shared_ptr<eng::ObjectTemplate> spawn;
    std::shared_ptr<Picture> picture;
    float speed = 1;
    bool partnerAtAwake = false;
    int awakeCount = 0;

    // The order of these calls decides the order in which field problems are reported, whatever
    // the order in the JSON. The test of field problems compares the full list, so moving a line
    // here can break it.
    void VisitFields(eng::FieldVisitor& v) override {
        v.Field(partner, "partner");
        v.Field(target, "target");
        v.Field(group, "group");
        v.Field(palette, "palette");
        v.Field(spawn, "spawn");
        v.Field(picture, "picture");
        v.Field(speed, "speed");
    }

protected:
    // Takes a snapshot because the partner could also be set later: looking at the field after the
    // build would not show that it was already there at this point. The counter reveals a second
    // wake as well as a missing one.
    void Awake() override {
        partnerAtAwake = static_cast<bool>(partner);
        ++awakeCount;
    }
};

class Marker : public eng::Behaviour {};

// Hands out one picture per path and counts the requests.
class PictureShelf final : public eng::ResourceResolver {
public:
    int requests = 0;
    eng::SharedValue Resolve(const std::string& path, const std::type_info& wanted, std::string& error) override {
        ++requests;
        // The requested type is that of the field being filled. On a mismatch the error text set
        // here becomes the end of the reported problem.
        if (wanted != typeid(Picture)) {
            error = "only pictures here";
            return {};
        }
        auto picture = std::make_shared<Picture>();
        picture->path = path;
        return eng::SharedValue::Of(picture);
    }
};

class PrefabLibraryTest : public test::EngineFixture {
protected:
    // The registry is reached through static functions and so is shared by the tests of this
    // program, while the library is a member and new for each test. The scene has to be defined
    // before it is loaded, and "World" can be looked up only after that.
    void SetUp() override {
        eng::TypeRegistry::RegisterComponent<Linker>("Linker");
        eng::TypeRegistry::RegisterComponent<Marker>("Marker");
        eng::TypeRegistry::RegisterAsset<Palette>("Palette");
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("World"); });
        scene = &engine->Scenes().LoadScene("S");
        world = scene->Find("World");
    }
    // Takes back what SetUp registered, so that tests running later in the same process do not
    // find these names already in use.
    void TearDown() override {
        eng::TypeRegistry::RemoveComponent("Linker");
        eng::TypeRegistry::RemoveComponent("Marker");
        eng::TypeRegistry::RemoveAsset("Palette");
    }

    // A failed ASSERT leaves only the function it stands in. The test that called Add goes on, so
    // a refused text usually shows up as a second failure further down.
    void Add(const std::string& key, const std::string& text) {
        auto parsed = library.Add(key, text);
        ASSERT_TRUE(parsed) << key << ": " << (parsed.errors.empty() ? "" : parsed.errors[0].Text());
    }
    // Walks down child names separated by slashes. "Left/Deep" takes characters 0 to 3 for "Left",
    // starts again at 5 for "Deep" and ends once start is past the text. An empty path gives the
    // root itself. A missing child throws, so a test can use the result without a null check.
    static eng::SceneObject& At(eng::SceneObject& root, const std::string& path) {
        eng::SceneObject* o = &root;
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            o = o->FindChild(path.substr(start, end - start));
            if (!o) throw std::runtime_error("no object " + path);
            start = end + 1;
        }
        return *o;
    }

    // Each test gets its own library, which matters because it remembers the assets it has made
    // and the unknown types it has already logged.
    eng::PrefabLibrary library;
    eng::Scene* scene = nullptr;
    eng::SceneObject* world = nullptr;
};

// Refers in both directions: "first" names the component "second", which comes later in the text,
// and "second" names "first". The asset "warm" also refers to "plain", which is listed after it.
// "first" gives no speed and so keeps the default of 1, which a later test relies on.
const char* kPair = R"({
    "version": 1,
    "assets": [
        {"id": "warm", "type": "Palette", "fields": {"tint": "#ff8000", "label": "warm", "fallback": {"asset": "plain"}}},
        {"id": "plain", "type": "Palette", "fields": {"label": "plain"}}
    ],
    "root": {
        "name": "Pair", "position": [0, 1, 0],
        "components": [{"id": "first", "type": "Linker",
                        "fields": {"partner": {"component": "second"}, "target": {"object": "right"},
                                   "group": [{"component": "first"}, {"component": "second"}], "palette": {"asset": "warm"}}}],
        "children": [
            {"id": "left", "name": "Left", "children": [{"id": "deep", "name": "Deep"}]},
            {"id": "right", "name": "Right", "scale": [2, 2, 2],
             "components": [{"id": "second", "type": "Linker",
                             "fields": {"partner": {"component": "first"}, "target": {"object": "deep"}, "speed": 2.5}}]}
        ]
    }
})";

TEST_F(PrefabLibraryTest, ReferencesResolveForwardAndBackwardAndAreSetBeforeAwake) {
    Add("pair", kPair);
    auto built = library.Instantiate("pair", *world);
    ASSERT_NE(built.root, nullptr);
    // The message is evaluated only when the expectation fails, and then there is at least one
    // problem. Indexing an empty list is therefore not a risk here.
    EXPECT_TRUE(built.problems.empty()) << built.problems[0];
    eng::SceneObject& root = *built.root;
    EXPECT_EQ(root.Name(), "Pair");
    EXPECT_EQ(root.Parent(), world);
    EXPECT_TRUE(root.ActiveInHierarchy());
    EXPECT_EQ(root.GetTransform().localPosition, eng::Vector3(0, 1, 0));
    auto* first = root.GetComponent<Linker>();
    auto* second = At(root, "Right").GetComponent<Linker>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->partner.Get(), second) << "forward reference";
    EXPECT_EQ(second->partner.Get(), first) << "backward reference";
    // Object ids are found across the whole description, whatever the depth: "right" is a child of
    // the object that refers to it, while "deep" sits below a sibling.
    EXPECT_EQ(first->target.Get(), &At(root, "Right"));
    EXPECT_EQ(second->target.Get(), &At(root, "Left/Deep"));
    ASSERT_EQ(first->group.size(), 2u);
    EXPECT_EQ(first->group[1].Get(), second);
    EXPECT_FLOAT_EQ(second->speed, 2.5f);
    EXPECT_TRUE(first->partnerAtAwake && second->partnerAtAwake) << "Awake ran after the fields were set";
    EXPECT_EQ(first->awakeCount, 1);
    ASSERT_TRUE(first->palette);
    EXPECT_EQ(first->palette->label, "warm");
    ASSERT_TRUE(first->palette->fallback);
    EXPECT_EQ(first->palette->fallback->label, "plain") << "assets refer to each other";
    EXPECT_EQ(At(root, "Right").GetTransform().localScale, eng::Vector3(2, 2, 2));
}

TEST_F(PrefabLibraryTest, TwoInstancesAreIndependentAndShareTheDataAssets) {
    Add("pair", kPair);
    auto a = library.Instantiate("pair", *world);
    // Passing the scene in place of an object selects the overload that builds without a parent.
    auto b = library.Instantiate("pair", *scene);
    ASSERT_TRUE(a.root && b.root);
    EXPECT_NE(a.root, b.root);
    EXPECT_EQ(b.root->Parent(), nullptr) << "built at the root of the scene";
    auto* firstA = a.root->GetComponent<Linker>();
    auto* firstB = b.root->GetComponent<Linker>();
    EXPECT_NE(firstA, firstB);
    EXPECT_EQ(firstA->partner.Get(), At(*a.root, "Right").GetComponent<Linker>()) << "each instance refers to its own parts";
    EXPECT_EQ(firstB->partner.Get(), At(*b.root, "Right").GetComponent<Linker>());
    // This compares addresses, so two palettes with equal contents would not pass.
    EXPECT_EQ(firstA->palette, firstB->palette) << "data assets are made once per description";
    EXPECT_EQ(firstB->awakeCount, 1) << "a root instance wakes once, complete";
    EXPECT_TRUE(firstB->partnerAtAwake);
    // Changes the first instance in its hierarchy and in a field, then checks that the second
    // still has both its child "Right" and the default speed.
    At(*a.root, "Right").SetName("Moved");
    firstA->speed = 9;
    EXPECT_NE(b.root->FindChild("Right"), nullptr);
    EXPECT_FLOAT_EQ(firstB->speed, 1.0f);
}

TEST_F(PrefabLibraryTest, AnInactiveRootWakesOnlyWhenActivated) {
    // The component refers to itself, and its id stands after the fields that use it, so the
    // reference cannot depend on the order of keys in the entry.
    Add("sleeper", R"({"version": 1, "root": {"name": "Sleeper", "active": false,
        "components": [{"type": "Linker", "fields": {"partner": {"component": "me"}}, "id": "me"}]}})");
    auto built = library.Instantiate("sleeper", *world);
    ASSERT_NE(built.root, nullptr);
    EXPECT_FALSE(built.root->ActiveSelf());
    auto* linker = built.root->GetComponent<Linker>();
    EXPECT_EQ(linker->awakeCount, 0);
    // The parent is active, so this call alone makes the object active in the hierarchy and wakes
    // its component.
    built.root->SetActive(true);
    EXPECT_EQ(linker->awakeCount, 1);
    EXPECT_TRUE(linker->partnerAtAwake);
}

TEST_F(PrefabLibraryTest, NestedInstancesKeepTheirOwnIdsAndTakeOverrides) {
    // The wheel names "bolt" before that description exists. Add accepts this, since a key has to
    // be known only when it is used.
    Add("wheel", R"({"version": 1, "root": {"name": "Wheel", "id": "hub", "position": [5, 5, 5],
        "components": [{"type": "Linker", "fields": {"target": {"object": "hub"}, "spawn": {"template": "bolt"}}}],
        "children": [{"name": "Rim"}]}})");
    Add("bolt", R"({"version": 1, "root": {"name": "Bolt", "components": [{"type": "Marker"}]}})");
    // The car reuses the id "hub" to show that ids belong to the description they are written in.
    // The first wheel overrides the name and position and adds a component; the second overrides
    // only the active flag and so keeps the position [5, 5, 5].
    Add("car", R"({"version": 1, "root": {"name": "Car", "id": "hub",
        "components": [{"type": "Linker", "fields": {"target": {"object": "hub"}, "partner": {"component": "wheelLink"}}}],
        "children": [
            {"template": "wheel", "name": "FrontWheel", "position": [1, 0, 0],
             "components": [{"id": "wheelLink", "type": "Linker", "fields": {"target": {"object": "hub"}}}]},
            {"template": "wheel", "active": false}
        ]}})");
    auto built = library.Instantiate("car", *world);
    ASSERT_NE(built.root, nullptr);
    EXPECT_TRUE(built.problems.empty()) << built.problems[0];
    eng::SceneObject& car = *built.root;
    ASSERT_EQ(car.ChildCount(), 2u);
    eng::SceneObject& front = car.Child(0);
    eng::SceneObject& back = car.Child(1);
    EXPECT_EQ(front.Name(), "FrontWheel");
    EXPECT_EQ(back.Name(), "Wheel") << "an instance without a name keeps the description's";
    EXPECT_EQ(front.GetTransform().localPosition, eng::Vector3(1, 0, 0));
    EXPECT_EQ(back.GetTransform().localPosition, eng::Vector3(5, 5, 5));
    EXPECT_FALSE(back.ActiveSelf());
    EXPECT_NE(front.FindChild("Rim"), nullptr);

    auto linkers = front.GetComponents<Linker>();
    ASSERT_EQ(linkers.size(), 2u) << "the wheel's own component, then the one the car adds";
    EXPECT_EQ(linkers[0]->target.Get(), &front) << "\"hub\" inside the wheel is the wheel";
    EXPECT_EQ(linkers[1]->target.Get(), &car) << "\"hub\" in the car's entry is the car";
    // The car can refer to the component it adds to the wheel, because that entry stands in the
    // car's own description.
    EXPECT_EQ(car.GetComponent<Linker>()->partner.Get(), linkers[1]);
    ASSERT_TRUE(linkers[0]->spawn);
    EXPECT_EQ(linkers[0]->spawn->Key(), "bolt");

    // Uses the template held in the field, without going through its key. This is how a component
    // can spawn what its description names.
    auto bolt = library.Instantiate(linkers[0]->spawn, front);
    ASSERT_NE(bolt.root, nullptr);
    EXPECT_NE(bolt.root->GetComponent<Marker>(), nullptr);
}

TEST_F(PrefabLibraryTest, ANestedInstanceThatWouldContainItselfIsRefusedAndTheRestIsBuilt) {
    // Building "a" reaches "b" through the child "ToB", and the child of "b" asks for "a" again.
    // The chain is then "a" > "b" > "a", and the second "a" is refused.
    Add("a", R"({"version": 1, "root": {"name": "A", "components": [{"type": "Marker"}],
        "children": [{"template": "b", "name": "ToB"}, {"name": "Sibling"}]}})");
    Add("b", R"({"version": 1, "root": {"name": "B", "children": [{"template": "a", "name": "BackToA"}]}})");
    Add("self", R"({"version": 1, "root": {"name": "Self", "children": [{"template": "self"}]}})");

    auto built = library.Instantiate("a", *world);
    ASSERT_NE(built.root, nullptr);
    ASSERT_EQ(built.problems.size(), 1u);
    // The problem begins with the description that holds the refused entry, here "b", and not with
    // the one that was instantiated.
    EXPECT_EQ(built.problems[0],
              "\"b\": /root/children/0 (BackToA): the instance of \"a\" is refused, it would contain itself: \"a\" > \"b\" > \"a\"");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, std::string("[Prefab] ") + built.problems[0]));
    // At throws when an object is missing, so the lookup itself shows that the refused object is
    // there.
    EXPECT_NE(At(*built.root, "ToB/BackToA").Name(), "") << "the refused object stays, empty";
    EXPECT_EQ(At(*built.root, "ToB/BackToA").ChildCount(), 0u);
    EXPECT_NE(built.root->FindChild("Sibling"), nullptr);
    EXPECT_NE(built.root->GetComponent<Marker>(), nullptr);

    // The shortest cycle: the description names itself, so it is refused at the first nested
    // instance.
    auto self = library.Instantiate("self", *world);
    ASSERT_EQ(self.problems.size(), 1u);
    EXPECT_NE(self.problems[0].find("\"self\" > \"self\""), std::string::npos) << self.problems[0];
}

// Uses a library of its own, because the limits are given to the constructor. The two halves each
// cross one limit: a long chain for the nesting and a wide tree for the number of objects.
TEST_F(PrefabLibraryTest, NestingAndObjectLimitsStopARunawayInstance) {
    eng::TemplateLimits limits;
    limits.maxInstanceNesting = 3;
    limits.maxInstanceObjects = 50;
    eng::PrefabLibrary small(limits);
    // Each description instantiates the next one. "chain0" is the instance asked for, "chain1" to
    // "chain3" use up the three nested levels and "chain4" is refused. The last link names
    // "chain6", which does not exist, but the build stops before reaching it.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(small.Add("chain" + std::to_string(i), R"({"version": 1, "root": {"name": "C)" + std::to_string(i) +
                                                                R"(", "children": [{"template": "chain)" +
                                                                std::to_string(i + 1) + R"("}]}})"));
    auto chain = small.Instantiate("chain0", *world);
    ASSERT_NE(chain.root, nullptr);
    ASSERT_EQ(chain.problems.size(), 1u);
    EXPECT_EQ(chain.problems[0],
              "\"chain3\": /root/children/0 (chain4): the instance of \"chain4\" is refused, nested deeper than 3 instances");
    // The one child is the object left in place of "chain4"; the next line shows that it stayed
    // empty.
    EXPECT_EQ(At(*chain.root, "C1/C2/C3").ChildCount(), 1u);
    EXPECT_EQ(At(*chain.root, "C1/C2/C3").Child(0).ChildCount(), 0u);

    // Ten leaves of 11 objects each plus the root would make 111 objects. The limit of 50 does not
    // count the root, so 51 remain.
    std::string ten = R"({"template": "leaf"})";
    for (int i = 1; i < 10; ++i) ten += R"(, {"template": "leaf"})";
    ASSERT_TRUE(small.Add("wide", R"({"version": 1, "root": {"name": "Wide", "children": [)" + ten + "]}}"));
    ASSERT_TRUE(small.Add("leaf", R"({"version": 1, "root": {"name": "Leaf", "children": [)" +
                                      std::string(R"({"name": "x"},)") + R"({"name": "x"}, {"name": "x"}, {"name": "x"},
                                      {"name": "x"}, {"name": "x"}, {"name": "x"}, {"name": "x"}, {"name": "x"}, {"name": "x"}]}})"));
    auto wide = small.Instantiate("wide", *world);
    ASSERT_NE(wide.root, nullptr);
    size_t objects = 0;
    wide.root->ForEachInHierarchy([&](eng::SceneObject&) { ++objects; });
    EXPECT_EQ(objects, 51u) << "the root and 50 more";
    // Many objects are left out, but reaching the limit is reported once and not per object.
    ASSERT_EQ(wide.problems.size(), 1u);
    EXPECT_NE(wide.problems[0].find("the instance stops at 50 objects"), std::string::npos) << wide.problems[0];
}

TEST_F(PrefabLibraryTest, UnknownTypesAreReportedByNameOnceEachAndTheRestIsBuilt) {
    // "Hologram" appears on two objects and must give one warning that lists both places. "Servo"
    // has an id that another component refers to, so leaving it out also breaks a reference.
    Add("odd", R"({"version": 1, "root": {"name": "Odd", "components": [{"type": "Hologram"}, {"type": "Marker"}],
        "children": [
            {"name": "Arm", "components": [{"type": "Hologram"}, {"type": "Servo", "id": "servo"}]},
            {"name": "Link", "components": [{"type": "Linker", "fields": {"partner": {"component": "servo"}, "speed": 3}}]}
        ]}})");
    auto built = library.Instantiate("odd", *world);
    ASSERT_NE(built.root, nullptr);
    EXPECT_EQ(built.unknownTypes, (std::vector<std::string>{"Hologram", "Servo"}));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[Prefab] \"odd\": unknown component type \"Hologram\" at Odd, Odd/Arm; left out"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[Prefab] \"odd\": unknown component type \"Servo\" at Odd/Arm; left out"));
    EXPECT_EQ(log->Count("[Prefab] \"odd\": unknown component type \"Hologram\" at Odd, Odd/Arm; left out"), 1);
    EXPECT_NE(built.root->GetComponent<Marker>(), nullptr);
    EXPECT_TRUE(At(*built.root, "Arm").Components().empty()) << "nothing stands in for a missing type";
    auto* link = At(*built.root, "Link").GetComponent<Linker>();
    ASSERT_NE(link, nullptr);
    EXPECT_FLOAT_EQ(link->speed, 3.0f);
    // The id "servo" is in the text, but no component was made for it. The reference is reported
    // and stays empty, while the speed from the same entry is still set.
    EXPECT_FALSE(link->partner);
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_EQ(built.problems[0], "\"odd\": Odd/Link (Linker), field \"partner\": no component \"servo\" here");

    // Built again, the instance names its unknown types but the log has them once for the library.
    auto again = library.Instantiate("odd", *world);
    EXPECT_EQ(again.unknownTypes, (std::vector<std::string>{"Hologram", "Servo"}));
    EXPECT_EQ(log->Count("[Prefab] \"odd\": unknown component type \"Hologram\" at Odd, Odd/Arm; left out"), 1);
    EXPECT_EQ(log->Count("[Prefab] \"odd\": unknown component type \"Servo\" at Odd/Arm; left out"), 1);
}

TEST_F(PrefabLibraryTest, FieldProblemsAreWarningsNamingTheObjectPathAndField) {
    // Gives each field a different fault, and one key that Linker does not have. The asset "p" has
    // a bad tint as well, but nothing refers to it and the exact list below has no line for it.
    Add("typos", R"({"version": 1, "assets": [{"id": "p", "type": "Palette", "fields": {"tint": "red"}}],
        "root": {"name": "Top", "children": [{"name": "Child", "components": [{"type": "Linker",
            "fields": {"speed": "fast", "sped": 2, "palette": {"asset": "nope"}, "picture": {"resource": "a.png"},
                       "target": {"component": "x"}}}]}]}})");
    auto built = library.Instantiate("typos", *world);
    ASSERT_NE(built.root, nullptr);
    // Known fields come in the order in which Linker visits them, so "speed" is near the end
    // although the text has it first. Keys that match no field follow after those. The picture
    // fails because no resolver was set on this library.
    const std::vector<std::string> expected = {
        "\"typos\": Top/Child (Linker), field \"target\": no component \"x\" here",
        "\"typos\": Top/Child (Linker), field \"palette\": no asset \"nope\" in \"typos\"",
        "\"typos\": Top/Child (Linker), field \"picture\": no resource loader for \"a.png\"",
        "\"typos\": Top/Child (Linker), field \"speed\": a value of the wrong kind: \"fast\"",
        "\"typos\": Top/Child (Linker) has no field \"sped\"",
    };
    EXPECT_EQ(built.problems, expected);
    for (auto& line : expected) EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[Prefab] " + line)) << line;
    auto* linker = At(*built.root, "Child").GetComponent<Linker>();
    EXPECT_FLOAT_EQ(linker->speed, 1.0f) << "a bad value keeps the field as it was";
}

TEST_F(PrefabLibraryTest, ResourcesComeFromTheResolver) {
    auto shelf = std::make_shared<PictureShelf>();
    // Set before the build, since a resource field met without a resolver is reported as a problem
    // and left empty.
    library.SetResourceResolver(shelf);
    // Both fields ask the same shelf, but the second one wants a Palette. The shelf refuses it,
    // and the picture is still set.
    Add("framed", R"({"version": 1, "root": {"name": "Frame", "components": [{"type": "Linker",
        "fields": {"picture": {"resource": "pictures/old_town.png"}, "palette": {"resource": "pictures/x.png"}}}]}})");
    auto built = library.Instantiate("framed", *world);
    auto* linker = built.root->GetComponent<Linker>();
    ASSERT_TRUE(linker->picture);
    EXPECT_EQ(linker->picture->path, "pictures/old_town.png");
    EXPECT_FALSE(linker->palette);
    ASSERT_EQ(built.problems.size(), 1u);
    EXPECT_EQ(built.problems[0], "\"framed\": Frame (Linker), field \"palette\": only pictures here");
}

TEST_F(PrefabLibraryTest, ContentDescriptionsGiveTheirMainAssetAndReportUnknownAssetTypes) {
    // A description without a root, meant to be loaded and not instantiated. Two assets share the
    // unknown type, but only "ghost" is referred to, so the type gets one warning with both places
    // and the broken reference gets another.
    Add("looks", R"({"version": 1, "main": "warm", "assets": [
        {"id": "warm", "type": "Palette", "fields": {"label": "warm", "fallback": {"asset": "ghost"}}},
        {"id": "ghost", "type": "Phantom"}, {"id": "shade", "type": "Phantom"}]})");
    // Without an asset id, LoadAsset gives the one named by "main".
    auto main = library.LoadAsset("looks");
    ASSERT_TRUE(main.asset);
    auto* palette = dynamic_cast<Palette*>(main.asset.get());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->label, "warm");
    EXPECT_FALSE(palette->fallback);
    EXPECT_EQ(main.unknownTypes, (std::vector<std::string>{"Phantom"}));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[Prefab] \"looks\": unknown data asset type \"Phantom\" at asset \"ghost\", asset \"shade\"; left out"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[Prefab] \"looks\": asset \"warm\" (Palette), field \"fallback\": the asset \"ghost\" was not made: "
                              "its type \"Phantom\" is unknown"));
    EXPECT_EQ(library.LoadAsset("looks").asset, main.asset) << "made once";

    // Asking for the missing asset directly is logged as an error. Meeting it through a field of
    // another asset was only a warning, since that asset could still be made.
    auto ghost = library.LoadAsset("looks", "ghost");
    EXPECT_FALSE(ghost.asset);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error,
                              "[Prefab] \"looks\": the asset \"ghost\" was not made: its type \"Phantom\" is unknown"));
    EXPECT_FALSE(library.LoadAsset("missing").asset);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[Prefab] no description \"missing\""));
}

TEST_F(PrefabLibraryTest, ABadDescriptionIsRefusedAndTheStoredOneStays) {
    Add("pair", kPair);
    // The text is valid JSON with a wrong type for the name, so it fails on the rules for
    // descriptions and not on its syntax.
    auto refused = library.Add("pair", R"({"version": 1, "root": {"name": 5}})");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[Prefab] \"pair\" at /root/name: expected a text"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[Prefab] \"pair\" was refused with 1 error; the earlier description stays"));
    auto built = library.Instantiate("pair", *world);
    ASSERT_NE(built.root, nullptr);
    EXPECT_EQ(built.root->Name(), "Pair");
    // The text is good in both calls, so it is the key that is refused: it may not be empty or
    // contain a line break. The count stays at 1, which shows that neither was stored.
    EXPECT_FALSE(library.Add("", R"({"version": 1, "root": {"name": "a"}})"));
    EXPECT_FALSE(library.Add("two\nlines", R"({"version": 1, "root": {"name": "a"}})"));
    EXPECT_EQ(library.Count(), 1u);
    // An unknown key gives a null root and an error in the log, and does not throw. Callers have
    // to check the root before they use it.
    EXPECT_EQ(library.Instantiate("nothing", *world).root, nullptr);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[Prefab] no description \"nothing\" to instantiate"));
}

TEST_F(PrefabLibraryTest, AReplacedDescriptionGetsFreshAssets) {
    Add("looks", R"({"version": 1, "main": "p", "assets": [{"id": "p", "type": "Palette", "fields": {"label": "old"}}]})");
    // Loaded before the replacement on purpose: an asset of the first text has to be in use
    // already for the test to show that it does not change.
    auto old = library.LoadAsset("looks").asset;
    Add("looks", R"({"version": 1, "main": "p", "assets": [{"id": "p", "type": "Palette", "fields": {"label": "new"}}]})");
    auto fresh = library.LoadAsset("looks").asset;
    ASSERT_TRUE(old && fresh);
    // The cast needs no check because both texts give "p" the type "Palette", which SetUp
    // registers for this class.
    EXPECT_EQ(static_cast<Palette&>(*old).label, "old") << "what was handed out stays as it was";
    EXPECT_EQ(static_cast<Palette&>(*fresh).label, "new");
}

TEST_F(PrefabLibraryTest, AFolderIsReadWithKeysFromRelativePaths) {
    // The process id keeps test programs that run at the same time from sharing the folder.
    auto dir = std::filesystem::temp_directory_path() / ("prefab-folder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "exhibits");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before AddFolder reads it.
    auto write = [&](const std::filesystem::path& file, const std::string& text) { std::ofstream(dir / file) << text; };
    write("root.json", R"({"version": 1, "root": {"name": "R", "children": [{"template": "exhibits/one"}]}})");
    write("exhibits/one.json", R"({"version": 1, "root": {"name": "One"}})");
    write("exhibits/broken.json", R"({"version": 1, "root": )");
    write("exhibits/notes.txt", "not a description");
    // Four files are written and two count. "broken.json" is read but refused, and "notes.txt" is
    // not taken for a description. A key is the path below the folder, with forward slashes and
    // without ".json".
    EXPECT_EQ(library.AddFolder(dir), 2u);
    EXPECT_NE(library.Find("exhibits/one"), nullptr);
    EXPECT_EQ(library.Find("exhibits/broken"), nullptr);
    EXPECT_TRUE(log->ContainsSubstring("[Prefab] \"exhibits/broken\": not valid JSON: parse error at line 1, column 24"));
    auto check = library.CheckTypes("root");
    EXPECT_TRUE(check.Complete());
    auto built = library.Instantiate("root", *world);
    EXPECT_NE(At(*built.root, "One").Name(), "");
    std::filesystem::remove_all(dir);
}

TEST_F(PrefabLibraryTest, TypeCheckWalksEveryNamedDescriptionOnce) {
    // The two descriptions name each other, so a walk that did not remember where it had been
    // would not end. "part" is also named twice here, once from an asset field and once as a
    // child, yet it must be listed once.
    Add("top", R"({"version": 1, "assets": [{"id": "x", "type": "Phantom", "fields": {"t": {"template": "part"}}}],
        "root": {"name": "Top", "components": [{"type": "Hologram"}, {"type": "Marker"}],
                 "children": [{"template": "part"}, {"template": "gone"}]}})");
    Add("part", R"({"version": 1, "root": {"name": "Part", "components": [{"type": "Hologram", "fields": {"again": {"template": "top"}}}]}})");
    auto check = library.CheckTypes("top");
    EXPECT_EQ(check.missingKeys, (std::vector<std::string>{"gone"}));
    ASSERT_EQ(check.unknownTypes.size(), 2u);
    // Each place gives the description's key and the position in its text. The order follows the
    // walk: "top" first, then "part", which it names.
    EXPECT_EQ(check.unknownTypes["Hologram"], (std::vector<std::string>{"top /root/components/0", "part /root/components/0"}));
    // Asset types are checked together with component types. "Marker" is registered, so it is not
    // among the unknown ones.
    EXPECT_EQ(check.unknownTypes["Phantom"], (std::vector<std::string>{"top /assets/0"}));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[Prefab] \"gone\" is named but not in the library"));
}

}  // namespace
