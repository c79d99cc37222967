/*
 * Runs eng::FieldReader over a plain struct, with hand-written lookups standing in for a scene and
 * an asset library. Read parses a JSON text, lets the holder visit its fields with the reader,
 * calls Finish and returns the problems collected on the way. The holder lives as long as the
 * test, so a later Read starts from whatever the earlier one left behind. That is how the tests
 * show that a refused value leaves a field alone while null clears it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/prefab/FieldReader.h"

namespace {

struct Target : eng::Object {};
struct Other : eng::Object {};
struct Blob {};

struct Holder {
    float scale = 1;
    std::vector<float> weights{1, 2};
    eng::Vector3 offset{1, 1, 1};
    eng::Ref<Target> target;
    std::shared_ptr<Blob> blob;

    void VisitFields(eng::FieldVisitor& v) {
        v.Field(scale, "scale");
        v.Field(weights, "weights");
        v.Field(offset, "offset");
        v.Field(target, "target");
        v.Field(blob, "blob");
    }
};

class FieldReaderTest : public ::testing::Test {
protected:
    FieldReaderTest() {
        // Id "other" resolves to an object of another type, which separates "found but not a
        // Target" from "not found". Every other id or kind gives null.
        context.findLocal = [this](const std::string& kind, const std::string& id) -> eng::Object* {
            if (kind == "object" && id == "target") return &target;
            if (kind == "object" && id == "other") return &other;
            return nullptr;
        };
        context.findShared = [](const nlohmann::json& reference, const std::type_info&, std::string& error) {
            if (reference == nlohmann::json{{"asset", "blob"}}) return eng::SharedValue::Of(std::make_shared<Blob>());
            // The lookup succeeds here but hands back an int, so only the type check against Blob
            // can refuse it.
            if (reference == nlohmann::json{{"asset", "number"}}) return eng::SharedValue::Of(std::make_shared<int>(4));
            error = "no such asset";
            return eng::SharedValue{};
        };
        // Both references start out set. If they were empty, a failed read that cleared them would
        // go unnoticed.
        holder.target = &target;
        holder.blob = kept;
    }

    std::vector<std::string> Read(const char* text) {
        std::vector<std::string> problems;
        auto fields = nlohmann::json::parse(text);
        eng::FieldReader reader(fields, context, "Holder", problems);
        holder.VisitFields(reader);
        reader.Finish();
        return problems;
    }

    Target target;
    Other other;
    std::shared_ptr<Blob> kept = std::make_shared<Blob>();
    eng::FieldReaderContext context;
    Holder holder;
};

TEST_F(FieldReaderTest, NumbersBeyondTheFloatRangeAreRefused) {
    // These numbers are finite as doubles but exceed the largest float, about 3.403e38. One bad
    // element refuses the whole list or vector: weights stays {1, 2} and does not become {1}.
    // 3.4e38 lies just inside the range and is taken.
    auto problems = Read(R"({"scale": 1e300, "weights": [1, -1e39], "offset": [0, 1e39, 0]})");
    EXPECT_EQ(problems.size(), 3u);
    EXPECT_FLOAT_EQ(holder.scale, 1.0f);
    EXPECT_EQ(holder.weights, (std::vector<float>{1, 2}));
    EXPECT_EQ(holder.offset, eng::Vector3(1, 1, 1));
    EXPECT_TRUE(Read(R"({"scale": 3.4e38})").empty());
    EXPECT_FLOAT_EQ(holder.scale, 3.4e38f);
}

TEST_F(FieldReaderTest, AReferenceThatDoesNotResolveKeepsTheField) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {R"({"target": {"object": "gone"}})", "Holder, field \"target\": no object \"gone\" here"},
        {R"({"target": {"object": "other"}})", "Holder, field \"target\": the referenced object is not a Target"},
        {R"({"target": 5})", "Holder, field \"target\": expected {\"object\": id} or {\"component\": id}"},
        {R"({"blob": {"asset": "gone"}})", "Holder, field \"blob\": no such asset"},
        {R"({"blob": {"asset": "number"}})", "Holder, field \"blob\": the referenced value is not a Blob"},
    };
    // The cases share one holder, so each also relies on the earlier ones having left both
    // references in place.
    for (auto& [text, problem] : cases) {
        EXPECT_EQ(Read(text), (std::vector<std::string>{problem})) << text;
        EXPECT_EQ(holder.target.Get(), &target) << text;
        EXPECT_EQ(holder.blob, kept) << text;
    }
    EXPECT_TRUE(Read(R"({"target": null, "blob": null})").empty());
    EXPECT_FALSE(holder.target) << "null clears a reference on purpose";
    EXPECT_FALSE(holder.blob);
}

}  // namespace
