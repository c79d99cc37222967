#pragma once
// The AR scene's content downloader: checks that the AR content fits into the free storage,
// downloads it from the server chosen at start-up, reports the progress to the intro and keeps
// the face filter that is selected.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/data/FaceFilter.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

class FlexibleContentDelivery;

class ContentStreamingManager : public eng::Behaviour {
public:
    static constexpr float spaceOvermeasureFactor = 1.3f;

    eng::Ref<FlexibleContentDelivery> flexibleContentDelivery;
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

    void SetFaceTrackingID(const std::string& id, bool forceOpen);
    // The known face filter named by CurrentFaceFilterName, or null.
    const FaceFilter* CurrentFaceFilter() const;
    bool IsAddressablesInitialized() const;

protected:
    void Awake() override;
    void Update() override;

private:
    bool PredetermineCanDownload(const std::string& reference);
    void DownloadARContent();

    static inline std::string currentFaceFilterName;
    int lastCount = 0;
};
