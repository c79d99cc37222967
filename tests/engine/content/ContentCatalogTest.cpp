// Reading catalogs: what a good one gives, and how each kind of damage is refused whole.

#include "engine/content/ContentCatalog.h"
#include "engine/content/ContentSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Round brackets matter: with braces, 64 would be taken as a character and the string would have
// two letters instead of 64.
const std::string kSha(64, 'a');

// The name goes in unescaped and unchecked, so the tests can pass bad ones through to Parse. The
// extra text lands before the closing brace and must bring its own leading comma.
std::string Bundle(const std::string& name, const std::string& extra = "") {
    return R"({"name":")" + name + R"(","size":10,"sha256":")" + kSha +
           R"(","loadPath":"{FlexibleContentDelivery.FlexiblePath}")" + extra + "}";
}

// Takes the insides of the two lists. An empty string gives an empty list, and a stray value such
// as 3 gives a list whose element has the wrong type.
std::string Catalog(const std::string& bundles, const std::string& assets) {
    return R"({"format":1,"bundles":[)" + bundles + R"(],"assets":[)" + assets + "]}";
}

// Built from kSha when the program starts. Constants in one source file are initialised from top
// to bottom, so kSha has to stay above.
const std::string kTwoBundles = Bundle("ar_main.bundle") + "," + Bundle("shared.bundle");

TEST(ContentCatalogTest, ReadsBundlesAssetsAndDependencies) {
    // Besides plain values, the text carries things a reader must put up with: an unknown member,
    // a hash in capitals, a bundle of size 0, an asset without dependencies, and one that lists
    // its own bundle and a repeat.
    std::string text = R"({"format":1,"future":"ignored","bundles":[
        {"name":"ar_main.bundle","size":1234,"sha256":")" + std::string(64, 'F') + R"(","loadPath":"{FlexibleContentDelivery.FlexiblePath}"},
        {"name":"shared.bundle","size":0,"sha256":")" + kSha + R"(","loadPath":"https://cdn.example/content/"}],
      "assets":[
        {"key":"N CZ","type":"AudioClip","bundle":"shared.bundle","entry":"audio/n_cz.wav"},
        {"key":"ARContent","type":"ContentInfo","bundle":"ar_main.bundle","entry":"ar/root.json",
         "dependencies":["shared.bundle","ar_main.bundle","shared.bundle"]}]})";
    std::string error;
    auto catalog = eng::ContentCatalog::Parse(text, "http://museum/Android/catalog_muzeum.json", error);
    ASSERT_TRUE(catalog) << error;
    EXPECT_EQ(catalog->Source(), "http://museum/Android/catalog_muzeum.json");
    // Keys come in the order of the file, not sorted, as "N CZ" stands before "ARContent".
    EXPECT_EQ(catalog->Keys(), (std::vector<std::string>{"N CZ", "ARContent"}));
    ASSERT_EQ(catalog->Bundles().size(), 2u);
    EXPECT_EQ(catalog->Bundles()[0].sizeBytes, 1234u);
    // The capitals are turned to small letters, so a later comparison with a computed hash need
    // not care about case.
    EXPECT_EQ(catalog->Bundles()[0].sha256, std::string(64, 'f'));

    const auto* asset = catalog->FindAsset("ARContent");
    ASSERT_NE(asset, nullptr);
    // The asset's own bundle and repeats are dropped from its dependencies.
    EXPECT_EQ(asset->dependencies, (std::vector<std::string>{"shared.bundle"}));
    // The asset's own bundle comes first and its dependencies after it.
    auto bundles = catalog->BundlesFor(*asset);
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_EQ(bundles[0]->name, "ar_main.bundle");
    EXPECT_EQ(bundles[1]->name, "shared.bundle");
    EXPECT_EQ(catalog->FindAsset("missing"), nullptr);
    EXPECT_EQ(catalog->FindAsset("n cz"), nullptr);  // keys are exact
}

// Each case goes through Parse and must give no catalog at all plus an error with the expected
// words. Errors about a list element carry its index, such as bundles[0].name, so whoever wrote
// the catalog can find it.
TEST(ContentCatalogTest, RefusesDamageWithTheMemberNamed) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // a part of the error text
    };
    // The cut at 40 characters falls inside the first bundle's name. Where a key is listed twice,
    // the second one, assets[1], is blamed. The oversized text is nothing but blanks, which is not
    // JSON either, so the "larger than" message shows that the length is checked before parsing.
    const Case cases[] = {
        {"not JSON", "{\"format\":1,", "not usable"},
        {"cut short", Catalog(kTwoBundles, "").substr(0, 40), "not usable"},
        {"a list", "[]", "not a JSON object"},
        {"no format", R"({"bundles":[],"assets":[]})", "no format"},
        {"other format", R"({"format":2,"bundles":[],"assets":[]})", "format 2 is not supported"},
        {"format as text", R"({"format":"1","bundles":[],"assets":[]})", "no format"},
        {"no bundles", R"({"format":1,"assets":[]})", "catalog.bundles"},
        {"bundle not object", Catalog("3", ""), "bundles[0] is not an object"},
        {"path in name", Catalog(Bundle("../x.bundle"), ""), "bundles[0].name"},
        {"slash in name", Catalog(Bundle("a/b.bundle"), ""), "bundles[0].name"},
        {"hidden name", Catalog(Bundle(".hidden"), ""), "bundles[0].name"},
        {"negative size",
         Catalog(R"({"name":"a","size":-1,"sha256":")" + kSha + R"(","loadPath":"x"})", ""), "bundles[0].size"},
        {"fractional size",
         Catalog(R"({"name":"a","size":1.5,"sha256":")" + kSha + R"(","loadPath":"x"})", ""), "bundles[0].size"},
        {"short hash", Catalog(R"({"name":"a","size":1,"sha256":"abc","loadPath":"x"})", ""), "bundles[0].sha256"},
        {"open brace", Catalog(R"({"name":"a","size":1,"sha256":")" + kSha + R"(","loadPath":"{Root"})", ""),
         "bundles[0].loadPath"},
        {"empty placeholder", Catalog(R"({"name":"a","size":1,"sha256":")" + kSha + R"(","loadPath":"{}/x"})", ""),
         "bundles[0].loadPath"},
        {"twice", Catalog(Bundle("a") + "," + Bundle("a"), ""), "listed twice"},
        {"unknown bundle", Catalog(kTwoBundles, R"({"key":"k","type":"TextAsset","bundle":"nope","entry":"a.txt"})"),
         "assets[0].bundle names no bundle"},
        {"comma in key",
         Catalog(kTwoBundles, R"({"key":"a,b","type":"TextAsset","bundle":"shared.bundle","entry":"a.txt"})"),
         "assets[0].key"},
        {"dot-dot entry",
         Catalog(kTwoBundles, R"({"key":"k","type":"TextAsset","bundle":"shared.bundle","entry":"a/../../b"})"),
         "assets[0].entry"},
        {"absolute entry",
         Catalog(kTwoBundles, R"({"key":"k","type":"TextAsset","bundle":"shared.bundle","entry":"/etc/passwd"})"),
         "assets[0].entry"},
        {"bad type", Catalog(kTwoBundles, R"({"key":"k","type":"a b","bundle":"shared.bundle","entry":"a"})"),
         "assets[0].type"},
        {"unknown dependency",
         Catalog(kTwoBundles,
                 R"({"key":"k","type":"TextAsset","bundle":"shared.bundle","entry":"a","dependencies":["x"]})"),
         "assets[0].dependencies"},
        {"key twice",
         Catalog(kTwoBundles, R"({"key":"k","type":"TextAsset","bundle":"shared.bundle","entry":"a"},)"
                              R"({"key":"k","type":"TextAsset","bundle":"shared.bundle","entry":"b"})"),
         "assets[1].key \"k\" is listed twice"},
        {"too deep", R"({"format":1,"bundles":[],"assets":[],"x":[[[[[[[[[[]]]]]]]]]]})", "nested deeper"},
        {"too large", std::string(eng::ContentCatalog::kMaxBytes + 1, ' '), "larger than"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto catalog = eng::ContentCatalog::Parse(c.text, "test", error);
        // EXPECT and not ASSERT, so one wrong case does not hide the ones after it.
        EXPECT_FALSE(catalog) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(ContentCatalogTest, PlaceholderNames) {
    using Names = std::vector<std::string>;
    // Text without braces is valid and gives an empty list, which is not the same as the missing
    // result that malformed text gives below.
    EXPECT_EQ(eng::ContentCatalog::PlaceholderNames("https://a/b"), Names{});
    EXPECT_EQ(eng::ContentCatalog::PlaceholderNames("{FlexibleContentDelivery.FlexiblePath}"),
              (Names{"FlexibleContentDelivery.FlexiblePath"}));
    // Names come in the order they appear. Underscores and digits are allowed, though not a digit
    // at the front, as {1A} below shows.
    EXPECT_EQ(eng::ContentCatalog::PlaceholderNames("{A}/x/{B_2}"), (Names{"A", "B_2"}));
    // A brace without its partner, a leading digit, a hyphen, nested braces and an empty name:
    // each spoils the whole text, even where part of it could be read.
    for (const char* bad : {"{", "}", "{A", "A}", "{1A}", "{A-B}", "{{A}}", "{}"})
        EXPECT_FALSE(eng::ContentCatalog::PlaceholderNames(bad)) << bad;
}

TEST(ContentCatalogTest, BundleUrlsJoinRootAndName) {
    struct Case {
        const char* root;
        const char* name;
        const char* url;
    };
    // Exactly one slash goes between root and name, however many the root ends with. A root that
    // ends in "=" gets no slash.
    const Case cases[] = {
        {"http://127.0.0.1:8080/Android", "ar_main.bundle", "http://127.0.0.1:8080/Android/ar_main.bundle"},
        {"http://127.0.0.1:8080/Android//", "ar_main.bundle", "http://127.0.0.1:8080/Android/ar_main.bundle"},
        // The cloud names the file in the query: the name is percent-encoded after "=".
        {"https://p.cdn.test/entry_by_path/content/?path=", "N CZ.bundle",
         "https://p.cdn.test/entry_by_path/content/?path=N%20CZ.bundle"},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::ContentSystem::JoinBundleUrl(c.root, c.name), c.url);
    // Letters, digits and - _ . ~ stay as they are; other characters become % and two capital hex
    // digits, so a blank (0x20) gives %20 and a slash (0x2f) gives %2F.
    EXPECT_EQ(eng::ContentSystem::PercentEncode("a-Z_0.~ /?#&%"), "a-Z_0.~%20%2F%3F%23%26%25");
}

}  // namespace
