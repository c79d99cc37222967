/*
 * Sets up what the QR content tests run on: one real server process for the suite, filled from
 * JSON files, and for each test a fresh folder, string tables, a published audio bundle and two
 * scenes. SetUp must finish the paths, tables, catalogue and services before Build loads the
 * scenes, whose components use them. Build fills the fixture's page and manager pointers while the
 * scenes are built, then starts the download from the server. BuildAndDownload also waits until
 * the content list has arrived. The helpers at the end read back the analytics file, the log and
 * that list.
 */
#include "tests/app/qr/QRContentFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/GuideApp.h"
#include "app/ar/UI_FilterOptions.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/data/LocalizationPatcher.h"
#include "app/foundation/DependencyFiller.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentSystem.h"
#include "engine/media/AudioEncoder.h"
#include "engine/native/DiskSpace.h"
#include "tests/support/AudioClips.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_Document.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/native/FileAnalyticsService.h"
#include "engine/native/NativeServices.h"
#include "engine/net/HttpClient.h"
#include "engine/services/FakeRemoteConfigService.h"
#include "engine/services/RemoteConfigSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/xr/ARSession.h"

namespace qr_test {

// Static because the suite's set-up runs without a fixture object. The server and its imported
// records are shared by the tests, so a test that changed them would change them for the next one.
std::unique_ptr<museum_test::ScratchDir> QRContentFixture::scratch;
std::unique_ptr<museum_test::ServerProcess> QRContentFixture::server;
// Keeps the outcome of the suite's set-up, since a failed ASSERT there ends only the function it
// stands in; SetUp asks for it before doing anything else.
test::SuiteSetup QRContentFixture::suite;

namespace {

// The QR contents of the tests: every kind, the faults of matching, and bad records.
constexpr const char* kQRContent = R"json([
  {"id": "A12", "content_type": "document", "title": "doc_a12_title", "text": "doc_a12_text"},
  {"id": "A1", "content_type": "document", "title": "doc_a1_title", "text": "doc_a1_text"},
  {"id": "E9", "content_type": "document", "title": "doc_e9_title", "text": "doc_e9_text"},
  {"id": "D5", "content_type": "document", "title": "doc_a1_title", "text": "doc_a1_text"},
  {"id": "https://brodec.example/dup/D5", "content_type": "unlock"},
  {"id": " Tolerant-B7 ", "content_type": "unlock"},
  {"id": "doc-link", "content_type": "document", "title": "doc_a1_title", "text": "doc_a1_text",
   "web_link": "https://video.brodec.example/v1"},
  {"id": "doc-badlink", "content_type": "document", "title": "doc_a1_title", "text": "doc_a1_text",
   "web_link": "file:///etc/passwd"},
  {"id": "doc-empty", "content_type": "document", "title": "", "text": ""},
  {"id": "doc-narrated", "content_type": "document", "title": "doc_a1_title", "text": "doc_a1_text",
   "audio_id": "audio_clockmaker"},
  {"id": "audio-clock", "content_type": "audio", "audio_id": "audio_clockmaker"},
  {"id": "audio-market", "content_type": "audio", "audio_id": "audio_market"},
  {"id": "audio-silent", "content_type": "audio", "audio_id": ""},
  {"id": "https://brodec.example/ghost/G3", "content_type": "ghost", "audio_id": "audio_night"},
  {"id": "ghost-silent", "content_type": "ghost"},
  {"id": "ext-shop", "content_type": "external_web", "web_link": "https://shop.brodec.example/"},
  {"id": "ext-bare", "content_type": "external_web", "web_link": "shop.brodec.example/sale"},
  {"id": "ext-intent", "content_type": "external_web", "web_link": "intent://scan/#Intent;scheme=zxing;end"},
  {"id": "ext-js", "content_type": "external_web", "web_link": "javascript:alert(1)"},
  {"id": "ext-tel", "content_type": "external_web", "web_link": "tel:+420123456789"},
  {"id": "brodec.example/tour", "content_type": "embedded_web"},
  {"id": "weird-type", "content_type": "hologram"},
  {"id": "unlock-map", "content_type": "unlock", "is_locked": true},
  {"id": "filter-wig", "content_type": "face_filter", "face_filter": "BaroqueWig"}
])json";

// The name is the one that the record filter-wig gives as its face_filter, so that code has a
// filter to find.
constexpr const char* kFaceFilters = R"([
  {"name": "BaroqueWig", "instagram_link": "https://instagram.example/wig", "facebook_link": "https://facebook.example/wig"}
])";

// Joins the parts as they are, without escaping: entries must already be JSON objects with commas
// between them, and an empty string gives a table with no entries.
std::string Table(const std::string& collection, const std::string& code, const std::string& entries) {
    return R"({"format":1,"collection":")" + collection + R"(","locale":")" + code + R"(","entries":[)" + entries +
           "]}";
}

}  // namespace

void QRContentFixture::SetUpTestSuite() {
    suite.Run([] {
        scratch = std::make_unique<museum_test::ScratchDir>();
        // The same key that Build hands to the database manager; the two must agree for the server
        // to accept the app's requests.
        scratch->Write("key.txt", std::string(kApiKey) + "\n");
        // Holds no assets: the recordings come from the catalogue that PublishRecordings writes
        // into the test's own folder.
        scratch->Write("data/local/Debug/catalog_muzeum.json", "{}");
        scratch->Write("db/qr_content.json", kQRContent);
        scratch->Write("db/face_filters.json", kFaceFilters);
        // One row under a key that no record uses, so the titles and texts of the documents come
        // from the tables in SetUp.
        scratch->Write("db/localizations.json", R"([{"key": "unused", "language": "en", "content": "x"}])");
        // The files above must be written by now, because the server is pointed at the import
        // folder and the key file when it starts.
        server = std::make_unique<museum_test::ServerProcess>(
            scratch->path(),
            std::vector<std::string>{"--role", "local", "--db", (*scratch / "museum.db").string(), "--import-dir",
                                     (*scratch / "db").string(), "--data", (*scratch / "data").string(),
                                     "--api-key-file", (*scratch / "key.txt").string()},
            // The server is not under test here: in a ThreadSanitizer build its HTTP library (not
            // instrumented) reports the worker queue of its own thread pool. The test program
            // itself keeps the full checks.
            std::map<std::string, std::string>{{"TSAN_OPTIONS", "report_bugs=0"}});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    });
}

void QRContentFixture::TearDownTestSuite() {
    // Null when the set-up failed before the server was made.
    if (server) {
        // Taken before the stop, so that a bad exit code is reported with what the server wrote.
        std::string serverLog = server->Log();
        EXPECT_EQ(server->Stop(), 0) << serverLog;
    }
    // The server goes first, as its database and data lie in the scratch folder.
    server.reset();
    scratch.reset();
}

// The port is asked of the server, since its arguments fix none.
std::string QRContentFixture::BaseUrl() { return "http://127.0.0.1:" + std::to_string(server->port()); }

void QRContentFixture::SetUp() {
    if (!suite.Check()) return;
    // Preferences, cache and analytics all live in this folder, so nothing that one test stores
    // reaches the next.
    dir = std::make_unique<hostcommon::ScratchDir>();
    auto& platform = engine->GetPlatform();
    platform.persistentDataPath = dir->path().string();
    platform.cachePath = (*dir / "cache").string();
    platform.deviceModel = "Pixel Test";
    engine->GetPrefs().Open(*dir / "prefs.json");

    // Czech is the startup language. The file names are stems: "cloud" is supplied below as
    // cloud.cs.json and cloud.en.json, one for each language, while "audio" is a single audio.json
    // for both.
    tables->Set("localization.json", R"({"format":1,"locales":[{"code":"cs","name":"Čeština"},{"code":"en","name":"English"}],
        "startupLocale":"cs","stringTables":[{"collection":"CloudLocalization","file":"cloud"}],
        "assetTables":[{"collection":"Audio","file":"audio"}]})");
    // The texts differ in shape on purpose: doc_a12_text has an intro and details parted by ###,
    // with stray spaces and a line break around them; doc_a1_text has no ### part; doc_e9 is empty
    // or blank here but filled in English.
    tables->Set("cloud.cs.json",
                Table("CloudLocalization", "cs",
                      R"({"key":"doc_a12_title","value":"Listina"},
                         {"key":"doc_a12_text","value":"  Úvod k listině.  ###\n  Podrobnosti o pečeti. "},
                         {"key":"doc_a1_title","value":"Věž"},
                         {"key":"doc_a1_text","value":"Věž bez podrobností."},
                         {"key":"doc_e9_title","value":""},
                         {"key":"doc_e9_text","value":"   "})"));
    tables->Set("cloud.en.json",
                Table("CloudLocalization", "en",
                      R"({"key":"doc_a12_title","value":"Charter"},
                         {"key":"doc_a12_text","value":"Intro.###Details."},
                         {"key":"doc_a1_title","value":"Tower"},
                         {"key":"doc_a1_text","value":"A tower."},
                         {"key":"doc_e9_title","value":"The Great Fire"},
                         {"key":"doc_e9_text","value":"The town burnt in 1666."})"));
    // The keyName carries no language. The catalogue's keys add it: audio_clockmaker leads to
    // Clockmaker, published as "Clockmaker CZ" and "Clockmaker ENG".
    tables->Set("audio.json", R"({"format": 1, "collection": "Audio", "entries": [
        {"key": "audio_clockmaker", "keyName": "Clockmaker"},
        {"key": "audio_market", "keyName": "Market Day"},
        {"key": "audio_night", "keyName": "Night Watchman"}]})");
    // Comes after the tables are set, because the configuration names them.
    ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(tables));

    // The commentaries in a real bundle, read in place from the content cache.
    guide::RegisterContentTypes();
    // A fixed figure for free space keeps the results independent of the disk of the machine that
    // runs the tests.
    engine->System<eng::NativeServices>().SetDisk(std::make_unique<eng::FixedDiskSpace>(1000000000));
    // Writes catalog.json, so it must run before the load below asks for that file.
    PublishRecordings();
    auto& content = engine->System<eng::ContentSystem>();
    bool ready = false;
    content.InitializeAsync().OnCompleted([&](const auto&) {
        // Started only once the content system has been initialized. The flag is set even if the
        // load fails, so the error is reported at once instead of after a timeout.
        content.LoadCatalogAsync("file://" + (*dir / "catalog.json").string()).OnCompleted([&](const auto& op) {
            EXPECT_TRUE(op.Succeeded()) << op.Error();
            ready = true;
        });
    });
    ASSERT_TRUE(RunUntil([&] { return ready; }));

    engine->System<eng::RemoteConfigSystem>().SetService(std::make_unique<eng::FakeRemoteConfigService>());
    // Events go to a file in the test's folder, which Events() reads back.
    engine->System<eng::NativeServices>().SetAnalytics(std::make_unique<eng::FileAnalyticsService>(
        eng::FileAnalyticsSettings{(*dir / "analytics.jsonl").string(), "", {"analytics"}, std::nullopt}));
    auto opener = std::make_unique<eng::LoggingUrlOpener>();
    // The services take ownership in the next line; this plain pointer is for the tests and is
    // good only while the engine lives.
    urls = opener.get();
    engine->System<eng::NativeServices>().SetUrls(std::move(opener));
}

void QRContentFixture::TearDown() {
    // The engine goes first, so that none of its components is left to use the shared state
    // cleared next. That state is static and would otherwise pass into the following test.
    engine.reset();
    LocalizationPatcher::ResetSharedState();
}

void QRContentFixture::PublishRecordings() {
    // On a failed encoding the test is marked as failed and the entry becomes empty, so the rest
    // of the bundle is still written.
    auto wav = [](double hz, double seconds) {
        std::string error;
        auto bytes = eng::AudioEncoder::Encode(test::Tone(hz, 8000, 1, seconds), eng::AudioFileFormat::Wav, {}, error);
        EXPECT_TRUE(bytes) << error;
        return bytes.value_or("");
    };
    // Each recording has its own pitch, so a test can tell by the sound which one plays: 600 Hz is
    // the Czech clockmaker, 300 Hz the English one. The watchman lasts 30 s, long enough to be
    // still playing while a test goes on.
    const std::pair<const char*, std::string> entries[] = {
        {"audio/clockmaker_cz.wav", wav(600, 3.0)},
        {"audio/clockmaker_en.wav", wav(300, 3.0)},
        {"audio/market_cz.wav", wav(200, 2.0)},
        {"audio/watchman_cz.wav", wav(400, 30.0)},
    };
    // Only the clockmaker exists in both languages; Market Day and Night Watchman have no ENG key,
    // which gives the tests a recording missing in English.
    const std::pair<const char*, const char*> keys[] = {
        {"Clockmaker CZ", "audio/clockmaker_cz.wav"},
        {"Clockmaker ENG", "audio/clockmaker_en.wav"},
        {"Market Day CZ", "audio/market_cz.wav"},
        {"Night Watchman CZ", "audio/watchman_cz.wav"},
    };
    eng::BundleWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Begin(*dir / "audio.bundle", error)) << error;
    for (const auto& [name, bytes] : entries) ASSERT_TRUE(writer.AddBytes(name, bytes, error)) << error;
    ASSERT_TRUE(writer.Finish(error)) << error;
    std::string assets;
    // The comma goes before each item but the first, found by the text being still empty.
    for (const auto& [key, entry] : keys)
        assets += std::string(assets.empty() ? "" : ",") + R"({"key":")" + key +
                  R"(","type":"AudioClip","bundle":"audio.bundle","entry":")" + entry + R"("})";
    // Size and hash describe the finished bundle, so they are read after Finish. The load path is
    // the folder that holds the bundle, whose name is given separately.
    dir->Write("catalog.json", R"({"format":1,"bundles":[{"name":"audio.bundle","size":)" +
                                   std::to_string(writer.Size()) + R"(,"sha256":")" + writer.Sha256Hex() +
                                   R"(","loadPath":"file://)" + dir->path().string() + R"("}],"assets":[)" + assets +
                                   "]}");
}

// The hook adds the content modules a test wants; with an empty one the manager's list stays
// empty.
void QRContentFixture::Build(ModuleSetup modules, const std::string& launchUrl) {
    // Set before the scenes load, so that the link is already there when their components start.
    if (!launchUrl.empty()) engine->GetPlatform().launchUrl = launchUrl;
    engine->Scenes().Define("UI", [this](eng::SceneBuilder& s) {
        auto& canvas = s.Object("Canvas");
        canvas.Add<DependencyFiller>().SCOPE = "UI";
        canvas.Add<eng::Canvas>();
        canvas.Add<eng::RectTransform>();
        auto& contextRefs = canvas.Add<ContextManagerReferenceProvider>();
        audioPage = &SceneKit::AddPage(canvas, "Audio Player");
        auto& documentObject = SceneKit::UiObject(canvas, "Document");
        auto& group = documentObject.Add<eng::CanvasGroup>();
        auto& documentPage = documentObject.Add<UI_Document>();
        documentPage.canvasGroup = &group;
        auto& reticles = SceneKit::AddPage(canvas, "Reticles");
        // The same page objects go to the context provider below, so a test can look up by type
        // the page that the app shows or hides.
        pages = {{UIContextType::Audio, audioPage}, {UIContextType::Document, &documentPage},
                 {UIContextType::QRCode, &reticles}};
        contextRefs.contextUIs = {UIContext{UIContextType::Audio, audioPage, false, true},
                                  UIContext{UIContextType::Document, &documentPage, true, false},
                                  UIContext{UIContextType::QRCode, &reticles, false, true}};
        canvas.Add<AudioModuleReferenceProvider>().audioPage = audioPage;
        // Both register themselves: the content streaming manager and the face-filter module need them.
        s.Object("Intro Error").Add<UI_IntroErrorBlob>();
        auto& filterRoot = s.Object("Filter Options");
        filterRoot.Add<eng::Canvas>();
        filterRoot.Add<eng::RectTransform>();
        filterPage = &SceneKit::AddPage(filterRoot, "Options");
        // The options page is a child of this object and is made first, so that the component can
        // be given it.
        filterRoot.Add<UI_FilterOptions>().Page = filterPage;

        // The document page's elements; the title binding and the link button are found on the
        // provider's first frame.
        document = &canvas.Add<DocumentModuleReferenceProvider>();
        auto& content = SceneKit::UiObject(documentObject, "Content");
        document->documentContent = content.GetComponent<eng::RectTransform>();
        document->documentBackground = &SceneKit::UiObject(content, "Background").Add<eng::UIImage>();
        auto& body = SceneKit::UiObject(content, "Body");
        document->documentText = &body.Add<eng::Text>();
        document->documentLocalizedText = &body.Add<eng::LocalizeStringEvent>();
        auto& titleContainer = SceneKit::UiObject(content, "Title");
        document->documentTitleContainer = titleContainer.GetComponent<eng::RectTransform>();
        // Starts with an empty key, so the label has no title of its own before a document is
        // shown.
        titleLabel = &SceneKit::AddLabel(titleContainer, "Label", "CloudLocalization", "").GetSceneObject();
        document->documentMoreInfoTitle = &SceneKit::UiObject(content, "More Info Title");
        auto& moreInfo = SceneKit::UiObject(content, "More Info");
        document->documentMoreInfoText = &moreInfo.Add<eng::Text>();
        // A leftover text that a test can look for, to see whether the app cleared or replaced it.
        moreInfo.GetComponent<eng::Text>()->text = "left from the scene";
        auto& linkContainer = SceneKit::UiObject(content, "Link");
        document->externalVideoLinkContainer = linkContainer.GetComponent<eng::RectTransform>();
        linkButton = &SceneKit::UiObject(linkContainer, "Button");
        linkButton->Add<eng::Button>();
    });
    // The hook is captured by value, so the stored builder does not depend on Build's parameter.
    engine->Scenes().Define("Main", [this, modules](eng::SceneBuilder& s) {
        auto& root = s.Object("AR");
        root.Add<DependencyFiller>().SCOPE = "Main";
        database = &root.Add<DatabaseManager>();
        root.Add<FlexibleContentDelivery>();
        streaming = &root.Add<ContentStreamingManager>();
        auto& audioObject = root.CreateChild("Audio");
        player = &audioObject.Add<AudioPlayer>();
        player->source = &audioObject.Add<eng::AudioSource>();
        player->contentStreamingManager = streaming;
        root.Add<AnalyticsManager>();
        contexts = &root.CreateChild("Contexts").Add<ContextManager>();
        contexts->UIShowExeptions = {{UIContextType::Document, UIContextType::Audio}};
        web = &root.CreateChild("Web").Add<WebManager>();
        auto& qrObject = root.CreateChild("QR");
        qr = &qrObject.Add<QRHarbor::QRContentManager>();
        qr->WebManager = web;
        qr->ContentStreamingManager = streaming;
        powerSaving = &root.CreateChild("PowerSaving").Add<PowerSavingManager>();
        powerSaving->ContextManager = contexts;
        auto& moduleObject = qrObject.CreateChild("Modules");
        // Must run before the next line, which lists the modules found on this object by then.
        if (modules) modules(moduleObject);
        for (auto* module : moduleObject.GetComponents<QRHarbor::QRContentModule>()) qr->modules.push_back(module);
        auto& arObject = root.CreateChild("ARManager");
        ar = &arObject.Add<ARManager>();
        session = &root.CreateChild("Session");
        // Switched off before the component is added, so that AR does not start along with the
        // scene and a test can see it being turned on.
        session->SetActive(false);
        ar->arSession = &session->Add<eng::ARSession>();
        // Wired only here because the AR manager is created after the power saving manager.
        powerSaving->ARManager = ar;
        deepLinks = &qrObject.Add<QRHarbor::DeepLinkManager>();
        deepLinks->arManager = ar;
        deepLinks->qrContentManager = qr;
        // An id that no record has, kept for tests of links that are on the list.
        deepLinks->blackList = {"Secret-Room"};
    });
    engine->Scenes().LoadScene("UI");
    engine->Scenes().LoadScene("Main");
    // Comes after the Main scene is loaded, as the database pointer is filled while that scene is
    // built.
    database->Init(BaseUrl(), kApiKey);
}

void QRContentFixture::BuildAndDownload(ModuleSetup modules) {
    Build(std::move(modules));
    // The analytics manager is waited for too, so that a test's first events are not sent before
    // it exists. On a timeout the log is printed.
    ASSERT_TRUE(RunUntil([&] { return qr->contentList.has_value() && AnalyticsManager::Instance(); }))
        << ::testing::PrintToString(log->Texts());
    // The face filters come with the list.
    ASSERT_TRUE(RunUntil([&] { return eng::HttpClient::Get().PendingCount() == 0; }));
    Step();
}

// Reads the whole file anew on each call, one JSON object to a line, in the order written. If the
// file does not exist yet, the result is empty.
std::vector<nlohmann::json> QRContentFixture::Events() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(*dir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::vector<nlohmann::json> QRContentFixture::EventsNamed(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (auto& e : Events())
        if (e["name"] == name) out.push_back(e);
    return out;
}

// Counts messages equal to the whole text; one that merely contains it is not counted.
std::size_t QRContentFixture::Count(const std::string& text) const {
    auto texts = log->Texts();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

// Needs a downloaded list, so BuildAndDownload comes first. The id is compared exactly, spaces and
// case included. An unknown id marks the test as failed but does not stop it, and the caller gets
// null.
std::shared_ptr<const QRHarbor::QRContent> QRContentFixture::Content(const std::string& id) const {
    for (const auto& c : qr->contentList->content)
        if (c->id == id) return c;
    ADD_FAILURE() << "no content " << id;
    return nullptr;
}

}  // namespace qr_test
