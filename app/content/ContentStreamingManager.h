#pragma once
// The AR scene's content downloader: checks that the AR content fits into the free storage,
// downloads it from the server chosen at start-up, reports the progress to the intro and keeps
// the face filter that is selected.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ar/ContentInfo.h"
#include "app/data/FaceFilter.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/prefab/DataAsset.h"
#include "engine/prefab/PrefabLibrary.h"

class ARContentManager;
class ARManager;
class FlexibleContentDelivery;
class UI_IntroErrorBlob;

class ContentStreamingManager : public eng::Behaviour {
public:
    static constexpr float spaceOvermeasureFactor = 1.3f;

    eng::Ref<ARManager> arManager;
    eng::Ref<ARContentManager> arContentManager;
    eng::Ref<FlexibleContentDelivery> flexibleContentDelivery;
    eng::Ref<::UI_IntroErrorBlob> UI_IntroErrorBlob;
    std::function<void()> OnFaceFilterChanged;
    std::vector<FaceFilter> faceFilters;
    // The catalog key of the AR content root.
    std::string arContentReference;

    eng::Event<float> onARContentDownloadProgress;
    eng::Event<> onARContentDownloadFinish;
    bool ContentDownloaded = false;

    static const std::string& CurrentFaceFilterName() { return currentFaceFilterName; }

    void VisitFields(eng::FieldVisitor& v) override;

    // Clears the selected face filter and keeps the screen from dimming while the AR scene runs.
    void InitContent();
    void StartContentDownloading();

    // The space rule: the download (in whole decimal megabytes) times the overmeasure factor must
    // fit into the free megabytes; equality passes.
    static bool FitsIntoFreeSpace(std::uint64_t downloadBytes, std::int64_t freeMegabytes);
    bool IsEnoughAvailableSpace(const std::string& reference);
    void ShowSpaceError();

    // Loads the content root at `reference` with progress; `onFinish` gets the loaded asset.
    void DownloadContent(const std::string& reference, std::function<void(const eng::LoadedAsset&)> onFinish,
                         std::function<void(float)> onProgress);
    // Loads one asset by key with progress; an empty operation when it cannot start.
    std::optional<eng::AssetOperation> HandleDownload(const std::string& reference, const std::string& type,
                                                      std::function<void(const eng::LoadedAsset&)> onFinish,
                                                      std::function<void()> onFail,
                                                      std::function<void(float)> onProgress);

    void SetFaceTrackingID(const std::string& id, bool forceOpen);
    // The known face filter named by CurrentFaceFilterName, or null.
    const FaceFilter* CurrentFaceFilter() const;
    bool IsAddressablesInitialized() const;
    // The content root in use: a copy of the downloaded description's main asset, null until
    // then or when that is no ContentInfo.
    const std::shared_ptr<ContentInfo>& CurrentInfo() const { return currentInfo; }
    // The descriptions this manager has taken out of the downloaded content: the root and every
    // template it names, read from the downloaded bundles. Target content is built from it.
    const eng::PrefabLibrary& ContentLibrary() const { return contentLibrary; }
    eng::PrefabLibrary& ContentLibrary() { return contentLibrary; }

protected:
    void Awake() override;
    // Logs the number of placed content roots when it changes.
    void Update() override;
    // Gives back the content this manager loaded, so that the map mode may clear its bundles.
    void OnDestroy() override;

private:
    bool PredetermineCanDownload(const std::string& reference);
    void DownloadARContent();
    // Takes the downloaded root description in, with the templates it names; false (with a log
    // line) when it does not read.
    bool TakeContentRoot(const eng::LoadedAsset& root);
    // Adds the descriptions `key` names, and those they name, from the cached bundles.
    void TakeTemplates(const std::string& key);
    eng::Sequence ReportProgress(eng::AssetOperation operation, std::function<void(float)> onProgress);
    void Report(float value, const std::function<void(float)>& onProgress);

    std::optional<eng::AssetOperation> m_currentOperation;
    std::shared_ptr<ContentInfo> currentInfo;
    eng::PrefabLibrary contentLibrary;
    std::vector<std::string> heldKeys;  // loads of the content root not given back yet

    static inline std::string currentFaceFilterName;
    int lastCount = 0;
};
