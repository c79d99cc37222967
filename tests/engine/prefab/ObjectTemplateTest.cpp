/*
 * Feeds JSON texts to ObjectTemplate::Parse and checks either the parsed tree or the errors,
 * without building anything in a scene. A good text yields a value with its root, components,
 * assets and the keys of other templates it names. A bad one yields errors that each pair a
 * location in the JSON with a message. TemplateLimits is passed in where a test needs a limit low
 * enough for a short text to cross it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/prefab/ObjectTemplate.h"

namespace {

using eng::ObjectTemplate;

std::string Errors(const eng::TemplateParseResult& result) {
    std::string out;
    for (auto& e : result.errors) out += e.Text() + "\n";
    return out;
}

// One text covers the optional parts: an asset, ids, a component, an inline child and a child that
// is an instance of another template. What a description leaves out stays distinguishable from
// what it sets, which is why the name of the instance is tested for presence and not compared with
// an empty text.
TEST(ObjectTemplateTest, ReadsObjectsComponentsAssetsAndReferencedKeys) {
    auto parsed = ObjectTemplate::Parse("exhibit", R"({
        "version": 1,
        "assets": [{"id": "look", "type": "Look", "fields": {"tint": "#ff0000"}}],
        "root": {
            "id": "top", "name": "Top", "position": [1, 2, 3], "rotation": [0, 0, 0, 2], "scale": [2, 2, 2],
            "components": [{"id": "c", "type": "Spinner", "enabled": false, "fields": {"look": {"asset": "look"}}}],
            "children": [
                {"name": "Inactive", "active": false, "eulerAngles": [0, 90, 0]},
                {"template": "parts/wheel", "components": [{"type": "Spawner", "fields": {"spawn": {"template": "parts/bolt"}}}]}
            ]
        }
    })");
    ASSERT_TRUE(parsed) << Errors(parsed);
    const auto& t = *parsed.value;
    EXPECT_EQ(t.Key(), "exhibit");
    ASSERT_TRUE(t.Root());
    const auto& root = *t.Root();
    EXPECT_EQ(root.name, "Top");
    EXPECT_EQ(root.id, "top");
    EXPECT_EQ(*root.position, eng::Vector3(1, 2, 3));
    // The text gives [0, 0, 0, 2], with w last. Its length is 2, so dividing by it leaves w at 1.
    EXPECT_FLOAT_EQ(root.rotation->w, 1.0f) << "rotations are normalised";
    ASSERT_EQ(root.components.size(), 1u);
    EXPECT_EQ(root.components[0].type, "Spinner");
    EXPECT_FALSE(root.components[0].enabled);
    EXPECT_EQ(root.components[0].location, "/root/components/0");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].active, false);
    EXPECT_TRUE(root.children[0].rotation);
    EXPECT_FALSE(root.children[1].name) << "an instance keeps its description's name unless it gives one";
    EXPECT_EQ(root.children[1].templateKey, "parts/wheel");
    // A key counts wherever it stands: "parts/wheel" comes from a child entry, "parts/bolt" from a
    // value inside a component's fields.
    EXPECT_EQ(t.ReferencedKeys(), (std::vector<std::string>{"parts/wheel", "parts/bolt"}));
    ASSERT_NE(t.FindAsset("look"), nullptr);
    EXPECT_EQ(t.FindAsset("look")->type, "Look");
    EXPECT_TRUE(t.MainAsset().empty());
}

// A text that must be refused and the error it must cause. The location is a JSON pointer into the
// text, and it is empty when the problem concerns the text as a whole.
struct BadCase {
    const char* what;
    std::string text;
    std::string location;
    std::string message;  // a part of the error text
};

// Gives brackets that are balanced, so the depth is the only thing wrong with them. Deep(40) under
// a limit of 32 is refused at the 33rd opening bracket, which is column 33.
std::string Deep(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(ObjectTemplateTest, RefusesBadDescriptionsWithALocation) {
    // Makes a root with 11 children, 12 objects in all. With a limit of 10, the root and children
    // 0 to 8 use it up, so child 9 is the first one refused.
    std::string many = R"({"version": 1, "root": {"name": "r", "children": [)";
    for (int i = 0; i < 11; ++i) many += std::string(i ? "," : "") + R"({"name": "c"})";
    many += "]}}";
    // Nests five objects and a leaf. The root counts as depth 0, so with a limit of 3 the first
    // object too deep is four "children/0" steps down.
    std::string deepObjects = R"({"version": 1, "root": )";
    for (int i = 0; i < 5; ++i) deepObjects += R"({"name": "n", "children": [)";
    deepObjects += R"({"name": "leaf"})";
    for (int i = 0; i < 5; ++i) deepObjects += "]}";
    deepObjects += "}";

    // A text that breaks off is reported one past its end: the first case has 23 characters and
    // fails at column 24. A slash inside a key is written as ~1 in the location, as JSON pointers
    // require, so the key "x/y" cannot be mistaken for two steps.
    const std::vector<BadCase> cases = {
        {"not JSON", R"({"version": 1, "root": )", "", "not valid JSON: parse error at line 1, column 24"},
        {"not an object", "[1]", "", "a description is a JSON object"},
        {"nesting", Deep(40), "", "nested deeper than 32 levels at line 1, column 33"},
        {"no version", R"({"root": {"name": "a"}})", "/version", "missing"},
        {"future version", R"({"version": 2, "root": {"name": "a"}})", "/version", "version 2 is not known"},
        {"empty", R"({"version": 1})", "", "needs \"root\" or \"assets\""},
        {"unknown key", R"({"version": 1, "root": {"name": "a", "colour": 1}})", "/root/colour", "unknown key"},
        {"no name", R"({"version": 1, "root": {"id": "a"}})", "/root/name", "missing"},
        {"no type", R"({"version": 1, "root": {"name": "a", "components": [{"id": "x"}]}})", "/root/components/0/type", "missing"},
        {"twice the id", R"({"version": 1, "root": {"name": "a", "id": "x", "children": [{"name": "b", "id": "x"}]}})",
         "/root/children/0/id", "used twice"},
        {"vector", R"({"version": 1, "root": {"name": "a", "position": [1, "2", 3]}})", "/root/position", "3 finite numbers"},
        {"zero rotation", R"({"version": 1, "root": {"name": "a", "rotation": [0, 0, 0, 0]}})", "/root/rotation", "length zero"},
        {"both rotations", R"({"version": 1, "root": {"name": "a", "rotation": [0, 0, 0, 1], "eulerAngles": [0, 0, 0]}})",
         "/root/eulerAngles", "not both"},
        {"fields not an object", R"({"version": 1, "root": {"name": "a", "components": [{"type": "T", "fields": [1]}]}})",
         "/root/components/0/fields", "expected an object"},
        {"active", R"({"version": 1, "root": {"name": "a", "active": "yes"}})", "/root/active", "true or false"},
        {"long name", R"({"version": 1, "root": {"name": ")" + std::string(300, 'n') + R"("}})", "/root/name", "longer than 256"},
        {"control character", R"({"version": 1, "root": {"name": "a\u0001"}})", "/root/name", "control characters"},
        {"too many objects", many, "/root/children/9", "more than 10 objects"},
        {"objects too deep", deepObjects, "/root/children/0/children/0/children/0/children/0", "deeper than 3"},
        {"resource outside", R"({"version": 1, "assets": [{"id": "a", "type": "T", "fields": {"t": {"resource": "../x.png"}}}]})",
         "/assets/0/fields/t/resource", "not a relative resource path"},
        {"absolute resource", R"({"version": 1, "assets": [{"id": "a", "type": "T", "fields": {"t": {"resource": "/etc/x"}}}]})",
         "/assets/0/fields/t/resource", "not a relative resource path"},
        {"empty template key", R"({"version": 1, "root": {"name": "a", "components": [{"type": "T", "fields": {"t": [{"template": ""}]}}]}})",
         "/root/components/0/fields/t/0/template", "non-empty text"},
        {"main unknown", R"({"version": 1, "assets": [{"id": "a", "type": "T"}], "main": "b"})", "/main", "no asset \"b\""},
        {"asset cycle",
         R"({"version": 1, "assets": [
             {"id": "a", "type": "T", "fields": {"next": {"asset": "b"}}},
             {"id": "b", "type": "T", "fields": {"list": [{"asset": "c"}]}},
             {"id": "c", "type": "T", "fields": {"back": {"asset": "a"}}}]})",
         "/assets/0", "cycle: \"a\" > \"b\" > \"c\" > \"a\""},
        {"asset on itself", R"({"version": 1, "assets": [{"id": "a", "type": "T", "fields": {"me": {"asset": "a"}}}]})",
         "/assets/0", "cycle: \"a\" > \"a\""},
        {"pointer escapes", R"({"version": 1, "root": {"name": "a", "x/y": 1}})", "/root/x~1y", "unknown key"},
    };
    // The low limits keep the generated texts short. The other cases have to stay below them, or
    // they would be refused for a second reason.
    eng::TemplateLimits limits;
    limits.maxJsonDepth = 32;
    limits.maxObjects = 10;
    limits.maxObjectDepth = 3;
    for (auto& c : cases) {
        auto parsed = ObjectTemplate::Parse("bad", c.text, limits);
        EXPECT_FALSE(parsed) << c.what;
        bool found = false;
        // The location must match exactly, the message only in part. Further errors are allowed,
        // since one text may break several rules; one match is enough.
        for (auto& e : parsed.errors) found |= e.location == c.location && e.message.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": expected \"" << c.message << "\" at " << c.location << ", got:\n" << Errors(parsed);
    }
}

TEST(ObjectTemplateTest, RefusesATextOverTheSizeLimitBeforeReadingIt) {
    eng::TemplateLimits limits;
    limits.maxTextBytes = 64;
    // The text is 136 bytes of valid JSON and its name is well under the 256 limit, so size is the
    // only ground for refusal. Exactly one error shows that nothing else was reported along with
    // it.
    auto parsed = ObjectTemplate::Parse("big", R"({"version": 1, "root": {"name": ")" + std::string(100, 'x') + R"("}})", limits);
    ASSERT_EQ(parsed.errors.size(), 1u);
    EXPECT_NE(parsed.errors[0].message.find("more than 64"), std::string::npos) << parsed.errors[0].message;
}

TEST(ObjectTemplateTest, EveryTruncationIsRefusedWithAnError) {
    // The text holds a unicode escape, an escaped quote and a brace inside a string, so some cuts
    // fall in the middle of an escape or after a brace that closes nothing.
    const std::string text = R"({"version": 1, "main": "a", "assets": [{"id": "a", "type": "T", "fields": {"x": [1, {"asset": "a2"}]}},
        {"id": "a2", "type": "T"}], "root": {"name": "R", "rotation": [0, 0, 0, 1],
        "components": [{"id": "c", "type": "T", "fields": {"s": "\u00e9\"}"}}], "children": [{"template": "k"}]}})";
    // The whole text has to parse first. If it were bad in itself, every cut would fail for that
    // reason and the loop would show nothing.
    ASSERT_TRUE(ObjectTemplate::Parse("whole", text)) << Errors(ObjectTemplate::Parse("whole", text));
    for (size_t length = 0; length < text.size(); ++length) {
        // The view ends at the cut while the remaining characters still follow it in memory. A
        // parser that looked past the given length would find the rest of the text and might
        // accept it.
        auto parsed = ObjectTemplate::Parse("cut", std::string_view(text).substr(0, length));
        EXPECT_FALSE(parsed) << length;
        EXPECT_FALSE(parsed.errors.empty()) << length;
    }
}

TEST(ObjectTemplateTest, BracketsInsideTextsDoNotCountAsNesting) {
    eng::TemplateLimits limits;
    limits.maxJsonDepth = 8;
    // The real nesting is four levels, but either run of brackets in the name would pass the limit
    // of 8 by itself. The escaped quote between the runs catches a depth scan that takes it for
    // the end of the string and counts the braces after it.
    auto parsed = ObjectTemplate::Parse(
        "texts", R"({"version": 1, "root": {"name": "[[[[[[[[[[\"{{{{{{{{{{", "components": [{"type": "T"}]}})", limits);
    EXPECT_TRUE(parsed) << Errors(parsed);
}

}  // namespace
