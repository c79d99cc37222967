// One suite of the document store against both kinds: a fresh SQLite file and a fresh database of
// the test program's PostgreSQL cluster. Both must import, read back, replace, refuse and keep
// events alike, and a reader must never see half an import.

#include "host/common/ScratchDir.h"
#include "host/museum-server/DocumentQuery.h"
#include "host/museum-server/DocumentStore.h"
#include "tests/support/PostgresTestCluster.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace museum_test {
namespace {

using museum::DocumentStore;
using museum::StoredEvent;

// Each kind makes a fresh database, and can make the database itself refuse a document whose
// text holds "poison" (as a full disk or a broken connection would refuse a write halfway).
struct SqliteKind {
    // Only names the file. It comes into being when the fixture opens the store with create set,
    // so nothing can fail here and the error stays untouched.
    static std::string NewLocation(const hostcommon::ScratchDir& scratch, std::string&) {
        return (scratch / "museum.db").string();
    }
    // Needs the documents table, so a store must have been opened on this file before. The trigger
    // is saved in the database file and therefore also applies to inserts made through the store's
    // own connection.
    static bool RefusePoison(const std::string& location, std::string& error) {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(location.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db,
                               "CREATE TRIGGER refuse_poison BEFORE INSERT ON documents "
                               "WHEN NEW.body LIKE '%poison%' BEGIN SELECT RAISE(ABORT, 'poisoned'); END",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
        // Read before the handle is closed, because the message belongs to the handle. SQLite
        // usually gives out a handle even when opening fails, so closing is needed on both paths.
        if (!ok) error = sqlite3_errmsg(db);
        sqlite3_close(db);
        return ok;
    }
};

// The constraint is added through the cluster, which wants the database's name and not the
// location the store opens. The name is therefore kept in a static member from NewLocation until
// RefusePoison, and each new test replaces it.
struct PostgresKind {
    static std::string NewLocation(const hostcommon::ScratchDir&, std::string& error) {
        return test::FreshPostgresDatabase(error, &database);
    }
    static bool RefusePoison(const std::string&, std::string& error) {
        auto* cluster = test::SharedPostgresCluster(error);
        // PostgreSQL checks existing rows when a constraint is added, so this fails if a stored
        // document already holds the word. Without a cluster the result is false, and the reason
        // is expected in error.
        return cluster && cluster->Query(database,
                                         "ALTER TABLE documents ADD CONSTRAINT refuse_poison "
                                         "CHECK (body NOT LIKE '%poison%')",
                                         error);
    }
    static inline std::string database;  // of the current test
};

// Every test runs once for each kind. gtest builds a new fixture object for each run, so no
// documents or events carry over from one test to the next.
template <class Kind>
class DocumentStoreSuiteTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, which is why the tests use the store
    // without checking it.
    void SetUp() override {
        std::string error;
        location = Kind::NewLocation(scratch, error);
        ASSERT_FALSE(location.empty()) << error;
        store = Open();
        ASSERT_TRUE(store);
    }

    // Another store on the same database, as another server process would have.
    std::unique_ptr<DocumentStore> Open() {
        std::string error;
        auto opened = DocumentStore::Open(location, /*create=*/true, error);
        // An ASSERT is not possible in a function that returns a value, so a failure is recorded
        // and null comes back. Callers have to check for it before they use the store.
        EXPECT_TRUE(opened) << error;
        return opened;
    }

    std::filesystem::path File(const std::string& name, const std::string& text) { return scratch.Write(name, text); }

    // Drops the summary of imported collections and keeps just success or failure. The one test
    // that looks at the summary calls the store directly.
    bool Import(DocumentStore& into, const std::vector<std::filesystem::path>& files, std::string& error) {
        return into.Import(files, error).has_value();
    }

    // A failed read gives an empty list, but the EXPECT has then already failed the test, so it
    // cannot pass for an empty collection.
    std::vector<std::string> Texts(DocumentStore& from, const std::string& collection) {
        std::string error;
        auto documents = from.Documents(collection, error);
        EXPECT_TRUE(documents) << error;
        std::vector<std::string> texts;
        if (documents) {
            for (const auto& document : *documents) texts.push_back(document.text);
        }
        return texts;
    }

    // Declared before the store on purpose to be kept that way: members are destroyed in reverse
    // order, so the store closes its database before the folder that holds it goes.
    hostcommon::ScratchDir scratch{"document-store-test"};
    std::string location;
    std::unique_ptr<DocumentStore> store;
};

using StoreKinds = ::testing::Types<SqliteKind, PostgresKind>;
// gtest calls GetName for each type, so the runs are called Sqlite and Postgres. Without it they
// would just be numbered.
class StoreKindNames {
public:
    template <class Kind>
    static std::string GetName(int) {
        return std::is_same_v<Kind, SqliteKind> ? "Sqlite" : "Postgres";
    }
};
TYPED_TEST_SUITE(DocumentStoreSuiteTest, StoreKinds, StoreKindNames);

TYPED_TEST(DocumentStoreSuiteTest, ImportedDocumentsReadBackInFileOrderWithTheirExactText) {
    // Keys out of order, nesting, numbers as written, non-ASCII text and an escaped NUL.
    auto file = this->File("rooms.json", R"([
        {"z": 1, "a": {"y": [1, 2.5, -3e2], "b": null}, "name": "Sál č. 1"},
        {"id": "x", "text": "line\nbreak \"quoted\" \u0000 nul"},
        {}
    ])");
    std::string error;
    std::optional<std::vector<DocumentStore::ImportedCollection>> imported = this->store->Import({file}, error);
    ASSERT_TRUE(imported) << error;
    ASSERT_EQ(imported->size(), 1u);
    EXPECT_EQ((*imported)[0].name, "rooms");
    EXPECT_EQ((*imported)[0].documents, 3u);
    // The order of the keys and the non-ASCII letters survive, while spaces between tokens are
    // dropped and -3e2 comes back as -300.0. The NUL stays in its escaped form, so the stored text
    // has no zero byte that could cut it short.
    const std::vector<std::string> expected = {
        R"({"z":1,"a":{"y":[1,2.5,-300.0],"b":null},"name":"Sál č. 1"})",
        R"({"id":"x","text":"line\nbreak \"quoted\" \u0000 nul"})",
        "{}",
    };
    EXPECT_EQ(this->Texts(*this->store, "rooms"), expected);
    // Counts over all collections; the three documents of rooms are the only ones here.
    EXPECT_EQ(this->store->DocumentCount(), 3u);
    // What the filters match on is the same document.
    std::shared_ptr<const museum::StoredCollection> documents = this->store->Documents("rooms", error);
    ASSERT_TRUE(documents) << error;
    EXPECT_EQ((*documents)[0].parsed["a"]["y"][1], 2.5);
    EXPECT_EQ((*documents)[1].parsed["id"], "x");
}

// The store hands out a whole collection and the query picks from it, so the result keeps the
// order of the import. The test joins both steps, as the expected answers must be the same for
// either database.
TYPED_TEST(DocumentStoreSuiteTest, TheQueriesMatchTheSameDocumentsInTheSameOrder) {
    const std::vector<std::string> documents = {
        R"({"key":"b","language":"cs","rank":1})",
        R"({"key":"a","language":"en","rank":1.0,"locked":true})",
        R"({"key":"a","language":"cs","rank":2,"face":null})",
        R"({"key":"a","language":"cs","locked":1})",
    };
    std::string text = "[";
    // The size is above 1 as soon as a document follows the opening bracket, which puts a comma
    // before each document but the first.
    for (const auto& document : documents) text += (text.size() > 1 ? "," : "") + document;
    std::string error;
    ASSERT_TRUE(this->Import(*this->store, {this->File("items.json", text + "]")}, error)) << error;
    struct Case {
        const char* body;
        // Positions in the list of documents above, in the order they must be found.
        std::vector<int> expected;
    };
    // Numbers compare by value, so 1 finds both 1 and 1.0, but true does not find 1. A filter for
    // null finds the document whose face is null and also the three without that field. Text is
    // compared with its case, and a collection that was never imported gives no documents rather
    // than an error.
    const Case cases[] = {
        {R"({"collection":"items","filter":{}})", {0, 1, 2, 3}},
        {R"({"collection":"items","filter":{"language":"cs"}})", {0, 2, 3}},
        {R"({"collection":"items","filter":{"language":"cs","key":"a"}})", {2, 3}},
        {R"({"collection":"items","filter":{"rank":1}})", {0, 1}},
        {R"({"collection":"items","filter":{"locked":true}})", {1}},
        {R"({"collection":"items","filter":{"face":null}})", {0, 1, 2, 3}},
        {R"({"collection":"items","filter":{"language":"CS"}})", {}},
        {R"({"collection":"other","filter":{}})", {}},
    };
    for (const auto& c : cases) {
        auto query = museum::DocumentQuery::ParseFind(c.body, error);
        ASSERT_TRUE(query) << c.body << ": " << error;
        std::shared_ptr<const museum::StoredCollection> stored = this->store->Documents(query->collection, error);
        ASSERT_TRUE(stored) << error;
        std::vector<std::string> found;
        for (const auto& document : *stored) {
            if (query->Matches(document.parsed)) found.push_back(document.text);
        }
        std::vector<std::string> expected;
        for (int i : c.expected) expected.push_back(documents[static_cast<std::size_t>(i)]);
        EXPECT_EQ(found, expected) << c.body;
    }
}

// Collection a goes from three documents to one and then to none, while b is not named in the
// later imports and keeps its document. That one is what the final count finds.
TYPED_TEST(DocumentStoreSuiteTest, AnImportReplacesItsCollectionsAndLeavesTheOthers) {
    std::string error;
    ASSERT_TRUE(this->Import(*this->store,
                             {this->File("a.json", R"([{"n":1},{"n":2},{"n":3}])"), this->File("b.json", R"([{"m":1}])")},
                             error))
        << error;
    ASSERT_TRUE(this->Import(*this->store, {this->File("a.json", R"([{"n":9}])")}, error)) << error;
    EXPECT_EQ(this->Texts(*this->store, "a"), std::vector<std::string>{R"({"n":9})"});
    EXPECT_EQ(this->Texts(*this->store, "b"), std::vector<std::string>{R"({"m":1})"});
    ASSERT_TRUE(this->Import(*this->store, {this->File("a.json", "[]")}, error)) << error;
    EXPECT_TRUE(this->Texts(*this->store, "a").empty());
    EXPECT_EQ(this->store->DocumentCount(), 1u);
}

TYPED_TEST(DocumentStoreSuiteTest, AnImportWithOneBadFileChangesNothing) {
    std::string error;
    ASSERT_TRUE(this->Import(*this->store, {this->File("a.json", R"([{"n":1}])")}, error)) << error;
    // Forty arrays inside each other, more than the 32 levels that the import allows.
    std::string deep(40, '[');
    deep += std::string(40, ']');
    struct Case {
        const char* name;
        std::string text;
    };
    // The last two rows hold valid documents, so it is the file name that must be refused: one has
    // a "-" in the collection name and the other a wrong extension.
    const Case cases[] = {
        {"b.json", "[{\"n\":"},
        {"b.json", R"({"n":1})"},
        {"b.json", R"([{"n":1}, 2])"},
        {"b.json", "[{\"deep\":" + deep + "}]"},
        {"b-c.json", R"([{"n":1}])"},
        {"b.txt", R"([{"n":1}])"},
    };
    for (const auto& c : cases) {
        auto good = this->File("a.json", R"([{"n":2},{"n":3}])");
        auto bad = this->File(std::string("bad/") + c.name, c.text);
        // Cleared so that the path found in the error below must come from this import and not
        // from the row before.
        error.clear();
        EXPECT_FALSE(this->Import(*this->store, {good, bad}, error)) << c.name << " " << c.text;
        // The error has to name the bad file, as the import was also given a good one.
        EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
        EXPECT_EQ(this->Texts(*this->store, "a"), std::vector<std::string>{R"({"n":1})"}) << c.text;
        EXPECT_TRUE(this->Texts(*this->store, "b").empty()) << c.text;
    }
    // The same collection twice in one import.
    EXPECT_FALSE(this->Import(*this->store, {this->File("x/a.json", "[]"), this->File("y/a.json", "[]")}, error));
    // Two files named a.json in different folders both stand for collection a, and the import
    // refuses them instead of letting one win. The count still shows the single document from the
    // start.
    EXPECT_EQ(this->store->DocumentCount(), 1u);
}

// Unlike the bad files above, these are all valid, and the failure comes from the database during
// the writing. The import must then undo what it has already changed.
TYPED_TEST(DocumentStoreSuiteTest, AnImportTheDatabaseRefusesHalfwayChangesNothing) {
    std::string error;
    ASSERT_TRUE(this->Import(*this->store, {this->File("a.json", R"([{"n":1}])"), this->File("b.json", R"([{"m":1}])")},
                             error))
        << error;
    ASSERT_TRUE(TypeParam::RefusePoison(this->location, error)) << error;
    // "a" is replaced and "b" emptied before "c" is refused.
    auto a = this->File("next/a.json", R"([{"n":2},{"n":3}])");
    auto b = this->File("next/b.json", "[]");
    // The first document is accepted and the second refused, so the failure falls in the middle of
    // a collection. Were the first one kept, the check on c below would find it.
    auto c = this->File("next/c.json", R"([{"ok":1},{"text":"poison"}])");
    EXPECT_FALSE(this->Import(*this->store, {a, b, c}, error));
    EXPECT_FALSE(error.empty());
    // This store has read nothing yet, so its answers come from the database. The first store
    // might still answer from memory, which is why both are asked.
    std::unique_ptr<DocumentStore> other = this->Open();
    ASSERT_TRUE(other);
    for (DocumentStore* reader : {this->store.get(), other.get()}) {
        EXPECT_EQ(this->Texts(*reader, "a"), std::vector<std::string>{R"({"n":1})"});
        EXPECT_EQ(this->Texts(*reader, "b"), std::vector<std::string>{R"({"m":1})"});
        EXPECT_TRUE(this->Texts(*reader, "c").empty());
    }
    // The store still imports afterwards.
    EXPECT_TRUE(this->Import(*this->store, {a}, error)) << error;
    // The second store has already read a with one document, so it must also notice the import
    // made through the first.
    EXPECT_EQ(this->Texts(*other, "a").size(), 2u);
}

TYPED_TEST(DocumentStoreSuiteTest, AnUnknownCollectionIsEmpty) {
    std::string error;
    ASSERT_TRUE(this->Import(*this->store, {this->File("a.json", R"([{"n":1}])")}, error)) << error;
    // The pointer must be set even though nothing was found: null stands for a failed read, and an
    // empty collection for an unknown name.
    auto none = this->store->Documents("never_imported", error);
    ASSERT_TRUE(none) << error;
    EXPECT_TRUE(none->empty());
}

TYPED_TEST(DocumentStoreSuiteTest, EventsAndTriggersAreKeptInOrder) {
    std::string error;
    EXPECT_EQ(this->store->EventCount(), 0u);
    // Two events in one call and a third in a later one, so the order is tested both within a call
    // and between calls.
    ASSERT_TRUE(this->store->AddEvents({{"qrOpened", R"({"qrContent":"doc-1","deviceVolume":0.5})", ""},
                                        {"qrClosed", R"({"qrWatchTime":12.25})", "2026-01-01T10:00:00Z"}},
                                       error))
        << error;
    ASSERT_TRUE(this->store->AddEvents({{"qrOpened", "{}", ""}}, error)) << error;
    EXPECT_EQ(this->store->EventCount(), 3u);
    // Read through another connection, as the "events" subcommand does.
    std::unique_ptr<DocumentStore> other = this->Open();
    ASSERT_TRUE(other);
    std::vector<nlohmann::ordered_json> events = other->Events("");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["name"], "qrOpened");
    EXPECT_FALSE(events[0].contains("time"));
    EXPECT_EQ(events[0]["params"]["qrContent"], "doc-1");
    EXPECT_EQ(events[1]["time"], "2026-01-01T10:00:00Z");
    EXPECT_EQ(events[1]["params"].dump(), R"({"qrWatchTime":12.25})");
    // Ids rise in the order the events were added, also within one call.
    EXPECT_LT(events[0]["id"].get<long long>(), events[1]["id"].get<long long>());
    // The time of receipt is not known in advance, so just its length is compared with a sample
    // that has milliseconds.
    EXPECT_EQ(events[0]["received"].get<std::string>().size(), std::string("2026-01-01T10:00:00.000Z").size());
    std::vector<nlohmann::ordered_json> opened = other->Events("qrOpened");
    ASSERT_EQ(opened.size(), 2u);
    // The second of the two events found is the one from the later call, with empty parameters, so
    // filtering by name keeps the order.
    EXPECT_EQ(opened[1]["params"].dump(), "{}");
    EXPECT_TRUE(other->Events("noSuchEvent").empty());

    ASSERT_TRUE(this->store->AddTrigger("vb", error)) << error;
    ASSERT_TRUE(this->store->AddTrigger("wig", error)) << error;
    std::vector<nlohmann::ordered_json> triggers = other->Triggers();
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[0]["name"], "vb");
    EXPECT_EQ(triggers[1]["name"], "wig");
}

TYPED_TEST(DocumentStoreSuiteTest, TheCacheSeesAnImportThroughAnotherConnection) {
    std::string error;
    ASSERT_TRUE(this->Import(*this->store, {this->File("a.json", R"([{"v":1}])")}, error)) << error;
    // Kept until the next read is compared with it by address. As long as this pointer is held,
    // the collection stays alive and a newly read one cannot get the same address.
    std::shared_ptr<const museum::StoredCollection> first = this->store->Documents("a", error);
    ASSERT_TRUE(first) << error;
    // Unchanged: the parsed collection is shared, not read again.
    EXPECT_EQ(this->store->Documents("a", error), first);
    std::unique_ptr<DocumentStore> importer = this->Open();
    ASSERT_TRUE(importer);
    // The import goes through another store, so the first is not told about it and has to find out
    // from the database that its copy is out of date.
    ASSERT_TRUE(this->Import(*importer, {this->File("a.json", R"([{"v":2},{"v":3}])")}, error)) << error;
    EXPECT_EQ(this->Texts(*this->store, "a"), (std::vector<std::string>{R"({"v":2})", R"({"v":3})"}));
    // An emptied collection is not answered from the cache either.
    ASSERT_TRUE(this->Import(*importer, {this->File("a.json", "[]")}, error)) << error;
    EXPECT_TRUE(this->Texts(*this->store, "a").empty());
}

// Three threads read while the main thread swaps two versions of the collection. The versions
// differ in tag and in size, so a mixture shows by its tags and a part by its count.
TYPED_TEST(DocumentStoreSuiteTest, ReadersDuringImportsSeeTheOldOrTheNewCollectionNeverAPart) {
    // Two versions of a collection of different sizes, each document tagged with its version.
    auto version = [](const char* tag, int count) {
        std::string text = "[";
        for (int i = 0; i < count; ++i) {
            text += std::string(i ? "," : "") + "{\"tag\":\"" + tag + "\",\"i\":" + std::to_string(i) + "}";
        }
        return text + "]";
    };
    auto oldFile = this->File("old/a.json", version("old", 150));
    auto newFile = this->File("new/a.json", version("new", 250));
    std::string error;
    ASSERT_TRUE(this->Import(*this->store, {oldFile}, error)) << error;

    // These four values are shared by the threads, hence atomic. The first tells the readers when
    // to stop, and the others are checked once they have ended.
    std::atomic<bool> importing{true};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::unique_ptr<DocumentStore> reader;
            // Reading goes on until three reads have succeeded in all, even if the imports finish
            // sooner. Otherwise fast imports could leave the test with nothing read.
            while (importing || reads < 3) {
                // One reader keeps its store and its cache; the others read through a new store
                // each time, so that no cache stands between them and the tables.
                if (!reader || r > 0) reader = this->Open();
                if (!reader) {
                    // Without a store this thread gives up, while a failed read further down is
                    // counted and tried again. Either one fails the test at the end.
                    ++failed;
                    return;
                }
                std::string readError;
                std::shared_ptr<const museum::StoredCollection> documents = reader->Documents("a", readError);
                if (!documents) {
                    ++failed;
                    continue;
                }
                ++reads;
                const std::size_t size = documents->size();
                const std::string tag = size > 0 ? (*documents)[0].parsed.value("tag", "") : "";
                // Only the two complete versions count: tag "old" with 150 documents or "new" with
                // 250. An empty collection is torn as well, which would catch an import whose
                // deletion can be seen before its inserts.
                bool whole = (tag == "old" && size == 150) || (tag == "new" && size == 250);
                // The size was judged by the first document's tag, so each document is compared
                // with it too. This catches a mixture that happens to have the right size.
                for (const auto& document : *documents) whole = whole && document.parsed.value("tag", "") == tag;
                if (!whole) ++torn;
            }
        });
    }
    std::unique_ptr<DocumentStore> importer = this->Open();
    ASSERT_TRUE(importer);
    for (int i = 0; i < 6; ++i) {
        // Even rounds bring the new version and odd ones the old, so each import changes the
        // collection. The sixth round has i = 5 and leaves the old version in place.
        EXPECT_TRUE(this->Import(*importer, {i % 2 == 0 ? newFile : oldFile}, error)) << error;
    }
    // Must come before the joins, because the readers keep going as long as it is true.
    importing = false;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn, 0) << "a reader saw part of an import";
    EXPECT_EQ(failed, 0);
    EXPECT_GE(reads, 3);
    // The last import was the old version with its 150 documents, and the store that has been idle
    // since the start must see it.
    EXPECT_EQ(this->Texts(*this->store, "a").size(), 150u);
}

}  // namespace
}  // namespace museum_test
