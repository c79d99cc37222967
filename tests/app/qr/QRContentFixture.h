#pragma once
// The QR content routing with what it reaches: a real museum-server with the QR test documents,
// the content database, analytics written to a file, the localization tables "CloudLocalization"
// (cs and en) and "Audio", a UI scene with the context pages, the audio page and the document
// page, and the AR scene's routing part: context manager, web opener, QR content manager with the
// modules the test asks for, deep links, an AR manager and power saving (which modules use only
// when the test gives it to them).

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ar/ARManager.h"
#include "app/content/ContentStreamingManager.h"
#include "app/content/WebManager.h"
#include "app/device/AudioPlayer.h"
#include "app/device/PowerSavingManager.h"
#include "app/data/DatabaseManager.h"
#include "app/device/AnalyticsManager.h"
#include "app/qr/AudioModuleReferenceProvider.h"
#include "app/qr/DeepLinkManager.h"
#include "app/qr/DocumentModuleReferenceProvider.h"
#include "app/qr/QRContentManager.h"
#include "app/startup/ContextManager.h"
#include "engine/core/FrameRunner.h"
#include "engine/l10n/MemoryTableSource.h"
#include "engine/native/UrlOpener.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SuiteSetup.h"
#include "tests/support/RunFramesUntil.h"

namespace qr_test {

inline constexpr const char* kApiKey = "qr-tests-key-0123456789";
inline constexpr const char* kSite = "brodec.example";

class QRContentFixture : public test::EngineFixture {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Writes the bundle of commentaries and its catalog into `dir`.
    void PublishRecordings();

    // Adds components to the AR scene's "Modules" object before the scene wakes.
    using ModuleSetup = std::function<void(eng::SceneObject& modules)>;
    // Loads the UI and the AR scene; the QR content manager downloads the list in the first frame.
    // `launchUrl`: the link the app was opened with.
    void Build(ModuleSetup modules = nullptr, const std::string& launchUrl = "");
    // Build, then frames until the content list has come.
    void BuildAndDownload(ModuleSetup modules = nullptr);

    template <class F>
    bool RunUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return test::RunFramesUntil(*engine, std::move(done), limit);
    }

    // The analytics events written so far.
    std::vector<nlohmann::json> Events() const;
    std::vector<nlohmann::json> EventsNamed(const std::string& name) const;
    // The links handed to the system's link handler.
    const std::vector<std::string>& Opened() const { return urls->Opened(); }
    // Number of log lines equal to `text`.
    std::size_t Count(const std::string& text) const;

    // The content of the test documents with this id.
    std::shared_ptr<const QRHarbor::QRContent> Content(const std::string& id) const;

    static std::string BaseUrl();

    std::shared_ptr<eng::MemoryTableSource> tables = std::make_shared<eng::MemoryTableSource>();
    eng::LoggingUrlOpener* urls = nullptr;
    std::unique_ptr<hostcommon::ScratchDir> dir;

    // The UI scene.
    std::map<UIContextType, Kit::UI::Page*> pages;
    Kit::UI::Page* audioPage = nullptr;
    Kit::UI::Page* filterPage = nullptr;
    DocumentModuleReferenceProvider* document = nullptr;
    eng::SceneObject* titleLabel = nullptr;
    eng::SceneObject* linkButton = nullptr;
    // The AR scene.
    DatabaseManager* database = nullptr;
    ContentStreamingManager* streaming = nullptr;
    AudioPlayer* player = nullptr;
    ContextManager* contexts = nullptr;
    WebManager* web = nullptr;
    QRHarbor::QRContentManager* qr = nullptr;
    QRHarbor::DeepLinkManager* deepLinks = nullptr;
    ARManager* ar = nullptr;
    eng::SceneObject* session = nullptr;
    // Made before the modules, so that their set-up can hand it to them.
    PowerSavingManager* powerSaving = nullptr;

    static std::unique_ptr<museum_test::ScratchDir> scratch;
    static std::unique_ptr<museum_test::ServerProcess> server;
    static test::SuiteSetup suite;
};

}  // namespace qr_test
