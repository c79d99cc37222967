// Database answers read into records: defaults, nulls, unknown keys, the content-type mapping,
// and every kind of bad answer failing the parse with a reason.

#include "app/data/RecordParser.h"

#include <gtest/gtest.h>

#include "app/data/DB_FaceFilter.h"
#include "app/data/DB_LocalizationData.h"
#include "app/data/DB_POI.h"
#include "app/data/DB_POI_CATEGORY.h"
#include "app/data/DB_QRContent.h"

namespace {

// Three records show the three states of a key: absent, null and filled. Absent and null must not
// be mixed up, since an absent key keeps the field's default while a null one removes the value.
TEST(RecordParser, QRContentDefaultsNullsAndUnknownKeys) {
    std::string error;
    auto records = RecordParser::ParseList<DB_QRContent>(
        R"([{"_id":{"$oid":"x"},"rank":3},
            {"id":null,"content_type":null,"title":null,"face_filter":null,"is_locked":true},
            {"id":"q","content_type":"ghost","title":"t","text":"x","background_image_id":"b.jpg","image_id":"i.png",
             "audio_id":"a","web_link":"https://w","face_filter":"Wig"}])",
        error);
    ASSERT_TRUE(records) << error;
    ASSERT_EQ(records->size(), 3u);
    // This record has only "_id" and "rank", which the type does not know and the parser skips, so
    // every field here still has its default.
    const auto& defaults = (*records)[0];
    EXPECT_FALSE(defaults.Id);
    EXPECT_FALSE(defaults.ContentType);
    // Comparing with an optional that holds "" tells an empty text from no value; a missing value
    // would fail here.
    for (const auto* text : {&defaults.Title, &defaults.Text, &defaults.BackgroundImageId, &defaults.ImageId,
                             &defaults.AudioId, &defaults.WebLink})
        EXPECT_EQ(*text, std::optional<std::string>(""));
    EXPECT_FALSE(defaults.IsLocked);
    EXPECT_EQ(defaults.FaceFilter, std::optional<std::string>("none"));
    // A record without a content type still gets a usable one: the mapping falls back to EmbedWeb.
    EXPECT_EQ(defaults.QRContentType(), QRContentType::EmbedWeb);

    // "title" is null and has no value, while "text" is absent from the same record and is still
    // "". Code that reads these fields has to handle both.
    const auto& nulls = (*records)[1];
    EXPECT_FALSE(nulls.Id);
    EXPECT_FALSE(nulls.Title);
    EXPECT_FALSE(nulls.FaceFilter);
    EXPECT_TRUE(nulls.IsLocked);
    EXPECT_EQ(nulls.Text, std::optional<std::string>(""));

    const auto& full = (*records)[2];
    EXPECT_EQ(full.Id, std::optional<std::string>("q"));
    EXPECT_EQ(full.QRContentType(), QRContentType::Ghost);
    EXPECT_EQ(full.BackgroundImageId, std::optional<std::string>("b.jpg"));
    EXPECT_EQ(full.ImageId, std::optional<std::string>("i.png"));
    EXPECT_EQ(full.AudioId, std::optional<std::string>("a"));
    EXPECT_EQ(full.WebLink, std::optional<std::string>("https://w"));
    EXPECT_EQ(full.FaceFilter, std::optional<std::string>("Wig"));
}

// The text must match in full: "Audio" with a capital and "audio " with a trailing space both end
// up as EmbedWeb, like an unknown, empty or missing type. No input is reported as an error here.
TEST(RecordParser, ContentTypeMapsExactlyElseEmbedWeb) {
    const std::pair<std::optional<std::string>, QRContentType> cases[] = {
        {"embedded_web", QRContentType::EmbedWeb}, {"audio", QRContentType::Audio},
        {"document", QRContentType::Document},     {"external_web", QRContentType::ExternalWeb},
        {"ghost", QRContentType::Ghost},           {"unlock", QRContentType::Unlock},
        {"face_filter", QRContentType::FaceFilter}, {"Audio", QRContentType::EmbedWeb},
        {"video", QRContentType::EmbedWeb},        {"audio ", QRContentType::EmbedWeb},
        {"", QRContentType::EmbedWeb},             {std::nullopt, QRContentType::EmbedWeb},
    };
    for (const auto& [text, type] : cases) {
        DB_QRContent record;
        record.ContentType = text;
        EXPECT_EQ(record.QRContentType(), type) << text.value_or("<null>");
    }
    // Pins the number behind the last mapped type. Adding an enumerator before it would shift the
    // value and fail here.
    EXPECT_EQ(static_cast<int>(QRContentType::FaceFilter), 6);
}

TEST(RecordParser, OtherRecordsReadTheirKeys) {
    std::string error;
    auto pois = RecordParser::ParseList<DB_POI>(
        R"([{"name":"n","text":"t","category":"c","coordinates":"49.6,15.5","arCoordinates":"0.1,0.2",
             "web_link":"w","id":"i","image_id":"m"}])",
        error);
    ASSERT_TRUE(pois) << error;
    const auto& p = pois->front();
    // Some keys and fields have different names: "text" fills Description and "category" fills
    // CategoryID. Each key has its own value, so two swapped keys would show up in the comparison.
    EXPECT_EQ(std::vector<std::optional<std::string>>({p.Name, p.Description, p.CategoryID, p.Location, p.ARLocation,
                                                        p.WebLink, p.ID, p.ImageID}),
              std::vector<std::optional<std::string>>({"n", "t", "c", "49.6,15.5", "0.1,0.2", "w", "i", "m"}));
    auto categories = RecordParser::ParseList<DB_POI_CATEGORY>(R"([{"name":"n","id":"i","image_id":"m"}])", error);
    ASSERT_TRUE(categories) << error;
    EXPECT_EQ(categories->front().ImageID, std::optional<std::string>("m"));
    auto filters = RecordParser::ParseList<DB_FaceFilter>(
        R"([{"name":"Wig","instagram_link":"https://i","facebook_link":"https://f"}])", error);
    ASSERT_TRUE(filters) << error;
    EXPECT_EQ(filters->front().FacebookLink, std::optional<std::string>("https://f"));
    // An empty array is a successful parse with no records, unlike an empty body, which is an
    // error. That is why the result itself is checked before its size.
    auto texts = RecordParser::ParseList<DB_LocalizationData>(R"([])", error);
    ASSERT_TRUE(texts) << error;
    EXPECT_TRUE(texts->empty());
}

TEST(RecordParser, BadAnswersFailWithAReason) {
    struct Case {
        std::string body;
        const char* reasonPart;
    };
    // Each body breaks one rule, and the reason has to name the place. Documents are counted from
    // 0, so a null after one good record is reported as "document 1". A null is accepted for a
    // text but refused for "is_locked". In the nesting case, the outer array, the record and 63
    // inner arrays make 65 levels, one above the limit. The last body is one byte too long and
    // holds only spaces, so getting the size reason shows that the length is checked before the
    // JSON is read.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"[{\"id\":\"a\"", "not valid JSON"},
        {"{\"id\":\"a\"}", "not a JSON array but object"},
        {"\"text\"", "not a JSON array but string"},
        {"[1,2]", "document 0: a record must be an object"},
        {"[{\"id\":\"a\"},null]", "document 1: a record must be an object"},
        {"[{\"id\":5}]", "\"id\" must be a text or null, not number"},
        {"[{\"title\":[\"x\"]}]", "\"title\" must be a text or null, not array"},
        {"[{\"is_locked\":\"yes\"}]", "\"is_locked\" must be true or false, not string"},
        {"[{\"is_locked\":null}]", "\"is_locked\" must be true or false, not null"},
        {"[{\"face_filter\":{}}]", "\"face_filter\" must be a text or null, not object"},
        {"[\xff]", "not valid JSON"},
        {"[{\"id\":\"a\",\"x\":" + std::string(63, '[') + std::string(63, ']') + "}]", "nested deeper than 64 levels"},
        {std::string(RecordParser::kMaxBodyBytes + 1, ' '), "larger than"},
    };
    // The parser returns no list at all when one record is bad, even if the records before it were
    // fine. The messages print only the first 40 characters, which keeps the oversized body out of
    // the output.
    for (const auto& c : cases) {
        std::string error;
        auto records = RecordParser::ParseList<DB_QRContent>(c.body, error);
        EXPECT_FALSE(records) << c.body.substr(0, 40);
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.body.substr(0, 40) << " -> " << error;
    }
}

}  // namespace
