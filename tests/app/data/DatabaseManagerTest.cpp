// The content database against a real museum-server with the demo documents: every collection in
// Czech and English, sorting, conversion, refusals and answers that do not parse.

#include "app/data/DatabaseManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/net/HttpClient.h"
#include "tests/app/data/DataServerFixture.h"

namespace data_test {
namespace {

// A missing field and an explicit null both become nullopt. A value that is neither null nor a
// string makes get throw.
std::optional<std::string> Text(const nlohmann::json& document, const char* key) {
    auto it = document.find(key);
    if (it == document.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

// The demo documents stably sorted by `key` (missing first), as the manager must deliver them.
std::vector<nlohmann::json> SortedBy(const nlohmann::json& documents, const char* key) {
    std::vector<nlohmann::json> list(documents.begin(), documents.end());
    // An empty optional is less than any string, which puts missing keys first. Strings compare by
    // byte value, without regard to language, and equal keys keep their file order.
    std::stable_sort(list.begin(), list.end(),
                     [key](const nlohmann::json& a, const nlohmann::json& b) { return Text(a, key) < Text(b, key); });
    return list;
}

// Puts a live DatabaseManager into a scene but does not call Init, so that a test can first add
// hooks, change the locales or fetch too early.
class DatabaseManagerTest : public DataServerFixture {
protected:
    void SetUp() override {
        DataServerFixture::SetUp();
        // The locales have to be set before a test calls Init, because Init sends one translation
        // query for each of them.
        ConfigureLocales();
        engine->Scenes().Define("Start", [](eng::SceneBuilder& s) { s.Object("Database").Add<DatabaseManager>(); });
        db = engine->Scenes().LoadScene("Start").Root(0).GetComponent<DatabaseManager>();
    }

    // Runs frames until `done`, then until every request sent so far has been answered, so that
    // nothing else is still coming.
    template <class F>
    void Settle(F done) {
        // A timeout here is recorded but does not end the test, so callers must check their
        // results again before they dereference them. The marker request goes out only after the
        // condition holds, and so follows whatever was sent while waiting for it.
        EXPECT_TRUE(RunUntil(done)) << ::testing::PrintToString(log->Texts());
        RunUntilAnswered();
    }
    void InitAndWaitForTranslations(std::size_t locales = 2) {
        db->Init(BaseUrl(), kApiKey);
        // An entry is stored for each query that succeeded, even if its list is empty, so the
        // number of entries tells when all of them are in.
        Settle([&] { return db->LocalizationData.size() == locales; });
    }

    DatabaseManager* db = nullptr;
};

TEST_F(DatabaseManagerTest, TranslationsOfEveryLocaleAreFetchedAtInitAndSortedByKey) {
    InitAndWaitForTranslations();
    EXPECT_TRUE(log->Contains("DatabaseManager initialized (" + BaseUrl() + ")"));
    auto demo = DemoCollection("localizations");
    for (const std::string code : {"cs", "en"}) {
        SCOPED_TRACE(code);
        // The filter keeps the file order and the sort is stable, so documents with equal keys are
        // expected in the order of the demo file.
        nlohmann::json ofLanguage = nlohmann::json::array();
        for (const auto& d : demo)
            if (d["language"] == code) ofLanguage.push_back(d);
        auto expected = SortedBy(ofLanguage, "key");
        const auto& got = db->LocalizationData.at(code);
        ASSERT_EQ(got.size(), expected.size());
        // Without this check an empty demo file would let the loop below pass without comparing
        // anything.
        ASSERT_FALSE(got.empty());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Key, Text(expected[i], "key"));
            EXPECT_EQ(got[i].Language, std::optional<std::string>(code));
            EXPECT_EQ(got[i].Content, Text(expected[i], "content"));
        }
        EXPECT_TRUE(log->Contains("Fetching localization for language: " + code));
        EXPECT_TRUE(log->Contains("Localization fetched - Count: " + std::to_string(expected.size())));
    }
    // Both requests went out at once, with the key.
    auto requests = Requests();
    // One request for each of the two locales.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) EXPECT_EQ(r["apiKey"], "accepted");
}

TEST_F(DatabaseManagerTest, EveryCollectionIsFetchedParsedSortedAndConverted) {
    InitAndWaitForTranslations();
    // Optionals tell "not answered yet" apart from "answered with an empty list", which the wait
    // below depends on.
    std::optional<std::vector<DB_QRContent>> qr;
    std::optional<std::vector<DB_POI>> pois;
    std::optional<std::vector<POICategory>> categories;
    std::optional<std::vector<FaceFilter>> filters;
    // The four fetches start together and their answers may come in any order, so the wait is for
    // all of them.
    db->FetchQRContent([&](const std::vector<DB_QRContent>& list) { qr = list; });
    db->FetchPOIData([&](const std::vector<DB_POI>& list) { pois = list; });
    db->FetchCategories([&](const std::vector<POICategory>& list) { categories = list; });
    db->FetchFaceFilters([&](const std::vector<FaceFilter>& list) { filters = list; });
    Settle([&] { return qr && pois && categories && filters; });
    // Settle carries on after a timeout, so this stops the test before an empty optional is
    // dereferenced.
    ASSERT_TRUE(qr && pois && categories && filters);

    auto demoQr = SortedBy(DemoCollection("qr_content"), "id");
    ASSERT_EQ(qr->size(), demoQr.size());
    for (std::size_t i = 0; i < qr->size(); ++i) {
        const auto& r = (*qr)[i];
        const auto& d = demoQr[i];
        EXPECT_EQ(r.Id, Text(d, "id"));
        EXPECT_EQ(r.ContentType, Text(d, "content_type"));
        // The default stands in only for an absent field: no face_filter gives "none", while an
        // explicit null stays an empty optional. The background image below follows the same rule
        // with an empty string as its default.
        EXPECT_EQ(r.FaceFilter, d.contains("face_filter") ? Text(d, "face_filter") : "none");
        EXPECT_EQ(r.BackgroundImageId, d.contains("background_image_id") ? Text(d, "background_image_id") : "");
        EXPECT_EQ(r.IsLocked, d.value("is_locked", false));
    }
    EXPECT_TRUE(log->Contains("QR Content fetched - Count: " + std::to_string(demoQr.size())));

    // Places are sorted by name and not by id, unlike the QR records above.
    auto demoPois = SortedBy(DemoCollection("poi_content"), "name");
    ASSERT_EQ(pois->size(), demoPois.size());
    for (std::size_t i = 0; i < pois->size(); ++i) {
        EXPECT_EQ((*pois)[i].Name, Text(demoPois[i], "name"));
        EXPECT_EQ((*pois)[i].ID, Text(demoPois[i], "id"));
        EXPECT_EQ((*pois)[i].Location, Text(demoPois[i], "coordinates"));
        EXPECT_EQ((*pois)[i].ARLocation, Text(demoPois[i], "arCoordinates"));
    }
    EXPECT_TRUE(log->Contains("POI Data fetched - Count: " + std::to_string(demoPois.size())));

    auto demoCategories = DemoCollection("poi_categories");  // server order
    ASSERT_EQ(categories->size(), demoCategories.size());
    for (std::size_t i = 0; i < categories->size(); ++i) {
        EXPECT_EQ((*categories)[i].ID, demoCategories[i]["id"]);
        EXPECT_EQ((*categories)[i].ImageID, demoCategories[i]["image_id"]);
        // The name in the document is a key into the CloudLocalization table, not text to show, so
        // the whole reference is compared.
        EXPECT_EQ((*categories)[i].Name, eng::LocalizedString("CloudLocalization", demoCategories[i]["name"]));
    }
    EXPECT_TRUE(log->Contains("Fetching Distinct Categories"));
    EXPECT_TRUE(log->Contains("Categories fetched - Count: " + std::to_string(demoCategories.size())));

    // Like the categories, the filters are compared by position with the unsorted demo file.
    auto demoFilters = DemoCollection("face_filters");
    ASSERT_EQ(filters->size(), demoFilters.size());
    for (std::size_t i = 0; i < filters->size(); ++i) {
        EXPECT_EQ((*filters)[i].Name, demoFilters[i]["name"]);
        EXPECT_EQ((*filters)[i].InstagramLink, demoFilters[i]["instagram_link"]);
        EXPECT_EQ((*filters)[i].FacebookLink, demoFilters[i]["facebook_link"]);
    }
    EXPECT_TRUE(log->Contains("Face Filters fetched - Count: " + std::to_string(demoFilters.size())));

    // Every text key a record names has a translation in both languages.
    std::vector<std::string> keys;
    for (const auto& r : *qr) {
        // Title and text may be empty strings, which refer to no translation and are left out.
        if (!r.Title->empty()) keys.push_back(*r.Title);
        if (!r.Text->empty()) keys.push_back(*r.Text);
    }
    for (const auto& p : *pois) keys.insert(keys.end(), {*p.Name, *p.Description});
    for (const auto& c : *categories) keys.push_back(c.Name.TableEntryReference);
    for (const std::string code : {"cs", "en"}) {
        std::set<std::string> known;
        // A set gives the keys of one language a quick lookup; the check runs one way only, so
        // translations that no record uses are allowed.
        for (const auto& t : db->LocalizationData.at(code)) known.insert(*t.Key);
        for (const auto& key : keys) EXPECT_TRUE(known.count(key)) << code << ": " << key;
    }
}

TEST_F(DatabaseManagerTest, InitTwiceKeepsTheFirstClientAndSendsNothingNew) {
    InitAndWaitForTranslations();
    // The second address and key differ from the first, so a replaced client would show up in
    // BaseUrl.
    db->Init("http://127.0.0.1:1", "other");
    RunUntilAnswered();
    EXPECT_EQ(db->client->BaseUrl(), BaseUrl());
    // Still the two translation queries of the first Init. The marker request is not recorded, so
    // it does not change the count.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(log->Count("DatabaseManager initialized (" + BaseUrl() + ")"), 1);
}

// Three locales are queried and the hook fails just one query. Which one it hits depends on the
// order of arrival, so the test looks up the missing locale instead of assuming it.
TEST_F(DatabaseManagerTest, ALocaleWhoseQueryFailedHasNoEntry) {
    ConfigureLocales(R"([{"code":"cs","name":"Čeština"},{"code":"en","name":"English"},{"code":"de","name":"Deutsch"}])");
    // With times set to 1 the hook is used up by a single request and the other two get real
    // answers.
    AddHooks(R"({"path":"/find","status":500,"body":"{\"error\":\"down\"}","times":1})");
    db->Init(BaseUrl(), kApiKey);
    Settle([&] { return db->LocalizationData.size() == 2; });
    ASSERT_EQ(db->LocalizationData.size(), 2u);
    EXPECT_EQ(Requests().size(), 3u);
    std::string missing;
    for (const std::string code : {"cs", "en", "de"})
        if (!db->LocalizationData.count(code)) missing = code;
    ASSERT_FALSE(missing.empty());
    bool called = false;
    // For a locale without an entry the result is an empty list and the callback is not called at
    // all, so a caller that relies on the callback alone hears nothing.
    auto list = db->GetLocalization(missing, [&](const std::vector<DB_LocalizationData>&) { called = true; });
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(called);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "Localization data for locale '" + missing + "' not found."));
    // A language without documents is fetched as an empty list.
    if (missing != "de") {
        EXPECT_TRUE(db->LocalizationData.at("de").empty());
        EXPECT_TRUE(log->Contains("Localization fetched - Count: 0"));
    }
    // A stored language answers at once, through the callback and the result.
    std::string present = missing == "cs" ? "en" : "cs";
    std::size_t seen = 0;
    auto stored = db->GetLocalization(present, [&](const std::vector<DB_LocalizationData>& l) { seen = l.size(); });
    // No frame has run since the call, so this holds only if the callback ran before
    // GetLocalization returned.
    EXPECT_EQ(seen, stored.size());
    EXPECT_FALSE(stored.empty());
}

// Runs each of the five fetches against each of the four bad bodies, 20 passes in all. Each pass
// must log exactly one error and make no callback.
TEST_F(DatabaseManagerTest, AnswersThatDoNotParseAreLoggedAndNeverDelivered) {
    InitAndWaitForTranslations();
    struct Fetch {
        const char* collection;
        // The counter is passed by reference and the callbacks keep that reference, so it must
        // outlive the answer; Settle makes sure of that before the pass ends.
        std::function<void(int&)> start;
    };
    const Fetch fetches[] = {
        {"localizations", [&](int& n) { db->FetchLocalization("cs", [&n](const auto&) { ++n; }); }},
        {"qr_content", [&](int& n) { db->FetchQRContent([&n](const auto&) { ++n; }); }},
        {"poi_content", [&](int& n) { db->FetchPOIData([&n](const auto&) { ++n; }); }},
        {"poi_categories", [&](int& n) { db->FetchCategories([&n](const auto&) { ++n; }); }},
        {"face_filters", [&](int& n) { db->FetchFaceFilters([&n](const auto&) { ++n; }); }},
    };
    // In order: fields of the wrong type, an object where a list is expected, a list cut off in
    // the middle, and a list whose element is not an object.
    const char* bodies[] = {
        R"([{"id":5,"name":5,"key":5}])",  // a wrong type in every collection
        R"({"error":"not a list"})",
        R"([{"name":"x","id":"y"},)",
        R"([["nested"]])",
    };
    for (const auto& fetch : fetches) {
        for (const char* body : bodies) {
            SCOPED_TRACE(std::string(fetch.collection) + " <- " + body);
            // The hook of the previous pass has no times limit and would still be active, so it is
            // removed before the next body is set.
            Control().Delete("/_test/hooks");
            nlohmann::json hook = {{"path", "/find"}, {"status", 200}, {"body", body}};
            AddHooks(hook.dump());
            // Clearing the log ties both the wait and the count of one error to this pass.
            // Otherwise the message of the previous pass would end the wait at once.
            log->Clear();
            int calls = 0;
            fetch.start(calls);
            Settle([&] { return log->ContainsSubstring("could not be read"); });
            // Checked after Settle, when the answer has been handled, so a callback that came late
            // would be counted too.
            EXPECT_EQ(calls, 0);
            auto errors = log->Texts(eng::LogLevel::Error);
            ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log->Texts());
            // rfind with position 0 matches only at the start of the text. What follows the prefix
            // is the reason, which differs from body to body and is not compared.
            EXPECT_EQ(errors[0].rfind("DatabaseManager: the answer for \"" + std::string(fetch.collection) +
                                          "\" could not be read: ",
                                      0),
                      0u)
                << errors[0];
        }
    }
    // The stored translations were not touched by the bad answers.
    EXPECT_FALSE(db->LocalizationData.at("cs").empty());
}

TEST_F(DatabaseManagerTest, SortsAreStableOrdinalWithNullsFirst) {
    InitAndWaitForTranslations();
    // The keys arrive as b, a, null, B, a. Null goes first, "B" (66) comes before "a" (97), and
    // the two "a" records keep their order, which gives the contents n, upper, first, second, 1.
    AddHooks(R"({"path":"/find","status":200,"body":"[{\"key\":\"b\",\"content\":\"1\"},{\"key\":\"a\",\"content\":\"first\"},{\"key\":null,\"content\":\"n\"},{\"key\":\"B\",\"content\":\"upper\"},{\"key\":\"a\",\"content\":\"second\"}]","times":1})");
    std::vector<DB_LocalizationData> got;
    db->FetchLocalization("cs", [&](const std::vector<DB_LocalizationData>& list) { got = list; });
    Settle([&] { return !got.empty(); });
    std::vector<std::string> contents;
    for (const auto& r : got) contents.push_back(*r.Content);
    EXPECT_EQ(contents, (std::vector<std::string>{"n", "upper", "first", "second", "1"}));
}

TEST_F(DatabaseManagerTest, AnEmptyCollectionIsAnEmptyList) {
    InitAndWaitForTranslations();
    AddHooks(R"({"path":"/find","status":200,"body":"[]"})");
    // An optional, because a plain zero could not tell an empty list from a callback that never
    // came.
    std::optional<std::size_t> count;
    db->FetchQRContent([&](const std::vector<DB_QRContent>& list) { count = list.size(); });
    Settle([&] { return count.has_value(); });
    EXPECT_EQ(count, std::optional<std::size_t>(0));
    EXPECT_TRUE(log->Contains("QR Content fetched - Count: 0"));
}

TEST_F(DatabaseManagerTest, FetchesBeforeInitAndUnsafeCodesSendNothing) {
    int calls = 0;
    db->FetchLocalization("cs", [&](const auto&) { ++calls; });
    db->FetchQRContent([&](const auto&) { ++calls; });
    db->FetchPOIData([&](const auto&) { ++calls; });
    db->FetchCategories([&](const auto&) { ++calls; });
    db->FetchFaceFilters([&](const auto&) { ++calls; });
    // Counted without running a frame: the refusal is logged inside the call itself, once for each
    // of the five fetches.
    EXPECT_EQ(log->Count("DatabaseManager: Client is not initialized"), 5);
    EXPECT_FALSE(db->IsInitialized());

    InitAndWaitForTranslations();
    log->Clear();
    // Pasted into a JSON filter, the second code would close the string and add a field of its
    // own. The others hold a quote and a brace, nothing, a space, and 17 letters. Each must be
    // refused with one error before a request is built.
    for (const char* code : {"cs'}", "cs\",\"$where\":\"1", "", "c s", "abcdefghijklmnopq"})
        db->FetchLocalization(code, [&](const auto&) { ++calls; });
    EXPECT_EQ(log->Texts(eng::LogLevel::Error).size(), 5u);
    RunUntilAnswered();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Requests().size(), 2u);  // only the two of Init
}

TEST_F(DatabaseManagerTest, AnswersForADestroyedCallerOrManagerAreDropped) {
    InitAndWaitForTranslations();
    // The delay keeps the answers out long enough for their owners to be destroyed first. The hook
    // has no times limit, so it also holds back the later requests of this test.
    AddHooks(R"({"path":"/find","delayMs":600})");
    engine->Scenes().Define("Map", [](eng::SceneBuilder& s) { s.Object("places").Add<eng::Behaviour>(); });
    // The manager was made in the Start scene and is used again below, so the test relies on it
    // outliving this scene change.
    auto* caller = engine->Scenes().LoadScene("Map").Root(0).GetComponent<eng::Behaviour>();
    int calls = 0;
    // Three kinds of owner: one that is about to be destroyed, none at all, and the manager
    // itself. Only the last two callbacks may run, so the count ends at 2.
    db->FetchPOIData([&](const auto&) { ++calls; }, caller);
    db->FetchQRContent([&](const auto&) { ++calls; });
    db->FetchCategories([&](const auto&) { ++calls; }, db);
    eng::Destroy(*caller);
    Step();
    Settle([&] { return calls == 2; });
    EXPECT_EQ(calls, 2);  // only the calls whose owners are alive
    // The manager still reads and logs the answer for the destroyed caller; only the callback is
    // dropped.
    EXPECT_TRUE(log->Contains("POI Data fetched - Count: " + std::to_string(DemoCollection("poi_content").size())));

    // The manager itself goes while a request is out: no answer, no callback, nothing pending.
    db->FetchFaceFilters([&](const auto&) { ++calls; });
    Step();
    eng::Destroy(db->GetSceneObject());
    Step();
    // A later request, held back as long: the manager's answer would have come before it.
    RunUntilAnswered(MongoDBClient(BaseUrl(), kApiKey).BuildFindRequest("face_filters", "{}"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(eng::HttpClient::Get().PendingCount(), 0u);
}

}  // namespace
}  // namespace data_test
