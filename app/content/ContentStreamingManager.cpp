/*
 * Downloads the AR content root, turns its description into the ContentInfo in use and tracks the
 * selected face filter. StartContentDownloading checks the free space, then goes through
 * DownloadContent to HandleDownload, which starts the load, a per-frame progress sequence and a
 * completion handler. On success the root and the templates it names go into contentLibrary before
 * the finish event fires; a failed load shows the no-internet page. Each finished root load is
 * noted in heldKeys and given back in OnDestroy.
 */
#include "app/content/ContentStreamingManager.h"

#include <deque>
#include <set>

#include "app/ar/ARContentManager.h"
#include "app/ar/ARManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/device/AnalyticsManager.h"
#include "app/screens/UI_IntroErrorBlob.h"
#include "app/foundation/DI.h"
#include "engine/content/ContentResourceResolver.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/native/NativeServices.h"

void ContentStreamingManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(arManager, "arManager");
    v.Field(arContentManager, "arContentManager");
    v.Inject(flexibleContentDelivery, "flexibleContentDelivery");
    v.Inject(UI_IntroErrorBlob, "UI_IntroErrorBlob");
    v.Field(arContentReference, "arContentReference");
    eng::Behaviour::VisitFields(v);
}

void ContentStreamingManager::Awake() { DI::Resolve(*this); }

// lastCount starts at 0, so nothing is logged until the first content is placed. An unset
// arContentManager counts as no content.
void ContentStreamingManager::Update() {
    auto* placer = arContentManager.Get();
    const int count = placer ? placer->ContentCount() : 0;
    if (count != lastCount) eng::Log::Info("Rooms in memory: {}", count);
    lastCount = count;
}

// heldKeys has one entry per finished root load, so a key loaded twice is released twice. Only
// DownloadARContent fills it; assets loaded by direct calls to DownloadContent or HandleDownload
// are not released here.
void ContentStreamingManager::OnDestroy() {
    if (auto* content = eng::Engine::Current().FindSystem<eng::ContentSystem>())
        for (const auto& key : heldKeys) content->Release(key);
    heldKeys.clear();
}

void ContentStreamingManager::InitContent() {
    // The name is static and outlives the manager, so a filter chosen in an earlier scene would
    // still be selected without this.
    currentFaceFilterName.clear();
    eng::Platform::SetSleepTimeout(eng::kSleepTimeoutNeverSleep);
}

// The integer division drops the part below a megabyte: 200,999,999 bytes count as 200, which
// needs about 260 MB free, so 261 passes and 259 does not. A download under 1 MB counts as 0 and
// fits even when nothing is free.
bool ContentStreamingManager::FitsIntoFreeSpace(std::uint64_t downloadBytes, std::int64_t freeMegabytes) {
    auto megabytes = static_cast<float>(downloadBytes / 1000000);
    return megabytes * spaceOvermeasureFactor <= static_cast<float>(freeMegabytes);
}

// Selecting the current id again does nothing, so the analytics event and the callback mark real
// changes only. The id is not checked against faceFilters; for an unknown one CurrentFaceFilter
// returns null.
void ContentStreamingManager::SetFaceTrackingID(const std::string& id, bool forceOpen) {
    if (id == currentFaceFilterName) return;
    eng::Log::Info("Current tracking id: {}", id);
    currentFaceFilterName = id;
    AnalyticsManager::LogFaceFilterTriggered();
    if (OnFaceFilterChanged) OnFaceFilterChanged();
    (void)forceOpen;
}

// The pointer goes into faceFilters, so it must not be kept across a change of that vector. With
// duplicate names the first match wins.
const FaceFilter* ContentStreamingManager::CurrentFaceFilter() const {
    for (const auto& filter : faceFilters)
        if (filter.Name == currentFaceFilterName) return &filter;
    return nullptr;
}

bool ContentStreamingManager::IsAddressablesInitialized() const {
    auto* delivery = flexibleContentDelivery.Get();
    return delivery && delivery->IsInitialized();
}

void ContentStreamingManager::StartContentDownloading() {
    eng::Log::Info("[ContentStreamingManager] loading content from {}", eng::ContentSystem::Get().CacheFolder());
    DownloadARContent();
}

// The two unknowns pull in opposite directions: an unknown download size counts as 0 and passes,
// while unknown free space counts as 0 and refuses every download of 1 MB or more.
bool ContentStreamingManager::PredetermineCanDownload(const std::string& reference) {
    // The size comes from the catalog: the bytes of the bundles that are not cached yet.
    std::uint64_t bytes = eng::ContentSystem::Get().DownloadSize(reference).value_or(0);
    auto free = eng::NativeServices::Get().Disk().FreeBytes(eng::Platform::PersistentDataPath());
    if (!free) eng::Log::Warning("[ContentStreamingManager] The free space is unknown");
    std::int64_t freeMegabytes = static_cast<std::int64_t>(free.value_or(0) / 1000000);
    eng::Log::Info("Checking available space. Space available: {} MB, download size: {} MB, overmeasure factor: 1.3",
                   freeMegabytes, bytes / 1000000);
    return FitsIntoFreeSpace(bytes, freeMegabytes);
}

bool ContentStreamingManager::IsEnoughAvailableSpace(const std::string& reference) {
    bool fits = PredetermineCanDownload(reference);
    if (!fits) ShowSpaceError();
    return fits;
}

void ContentStreamingManager::ShowSpaceError() {
    if (auto* blob = UI_IntroErrorBlob.Get()) blob->Show(IntroErrorType::NotEnoughSpace);
}

void ContentStreamingManager::DownloadARContent() {
    if (!IsEnoughAvailableSpace(arContentReference)) return;
    // The load can finish after this manager is gone, so the callbacks hold a reference that they
    // test instead of using this.
    eng::Ref<ContentStreamingManager> self(this);
    DownloadContent(
        arContentReference,
        [self](const eng::LoadedAsset& root) {
            auto* m = self.Get();
            if (!m) {
                // With no manager left there is no heldKeys to note the load in, so it is given
                // back at once.
                eng::ContentSystem::Get().Release(root.key);
                return;
            }
            // Noted before the description is read, so that a root that fails to read is still
            // released in OnDestroy.
            m->heldKeys.push_back(root.key);
            if (!m->TakeContentRoot(root)) {
                eng::Log::Error("download failed");
                if (m->UI_IntroErrorBlob.Get()) m->UI_IntroErrorBlob->Show(IntroErrorType::NoInternet);
                return;
            }
            // The flag and the image targets are set before the event, so its listeners find both
            // in place. Without a currentInfo the targets are skipped, but the event still fires.
            m->ContentDownloaded = true;
            if (auto* placer = m->arContentManager.Get(); placer && m->currentInfo)
                placer->SetImageTargets(m->currentInfo->ImageTargets, nullptr);
            m->onARContentDownloadFinish.Invoke();
        },
        [self](float progress) {
            if (auto* m = self.Get()) m->onARContentDownloadProgress.Invoke(progress);
        });
}

void ContentStreamingManager::DownloadContent(const std::string& reference,
                                              std::function<void(const eng::LoadedAsset&)> onFinish,
                                              std::function<void(float)> onProgress) {
    eng::Ref<ContentStreamingManager> self(this);
    // The failure callback also covers an empty reference and a load that throws at the start; in
    // both cases it runs before HandleDownload returns, and m_currentOperation ends up empty.
    m_currentOperation = HandleDownload(
        reference, "ContentInfo", std::move(onFinish),
        [self] {
            eng::Log::Error("download failed");
            // The intro would wait for the content for ever: it shows its no-internet page instead.
            if (auto* m = self.Get(); m && m->UI_IntroErrorBlob.Get()) m->UI_IntroErrorBlob->Show(IntroErrorType::NoInternet);
        },
        std::move(onProgress));
}

// The order matters: the description is added first, then the resource resolver and the templates,
// so that LoadAsset finds what the root refers to. Only a missing or unreadable description
// returns false.
bool ContentStreamingManager::TakeContentRoot(const eng::LoadedAsset& root) {
    if (!root.bytes) {
        eng::Log::Error("[ContentStreamingManager] The content root {} came without its description", root.key);
        return false;
    }
    auto parsed = contentLibrary.Add(root.key, *root.bytes);
    if (!parsed) {
        eng::Log::Error("[ContentStreamingManager] The content root {} does not read", root.key);
        return false;
    }
    auto& content = eng::ContentSystem::Get();
    auto resources = std::make_shared<eng::ContentResourceResolver>(content);
    contentLibrary.SetResourceResolver(resources);
    TakeTemplates(root.key);
    // A type the description names that this build lacks is reported by name by the library;
    // the content counts as downloaded, with no root in use.
    auto loaded = std::dynamic_pointer_cast<ContentInfo>(contentLibrary.LoadAsset(root.key).asset);
    // Warns only when the description names a main asset; one without any leaves currentInfo null
    // silently.
    if (!loaded && contentLibrary.Find(root.key)->MainAsset().size())
        eng::Log::Warning("[ContentStreamingManager] The content root {} is no ContentInfo", root.key);
    // The copy keeps changes made to the content in use away from the asset that the library
    // built.
    currentInfo = loaded ? loaded->Clone() : nullptr;
    return true;
}

// Walks the references breadth first. If the root names B and C, and B names C and the root, then
// B and C are each read once, because seen already holds the rest; this also ends reference
// cycles. A template that cannot be read is logged and skipped, and the root still counts as
// taken.
void ContentStreamingManager::TakeTemplates(const std::string& key) {
    eng::ContentResourceResolver reader(eng::ContentSystem::Get());
    std::set<std::string> seen{key};
    std::deque<std::string> queue{key};
    while (!queue.empty()) {
        auto source = contentLibrary.Find(queue.front());
        queue.pop_front();
        if (!source) continue;
        for (const auto& next : source->ReferencedKeys()) {
            // Marked before reading, so a template that fails is tried and logged once however
            // many descriptions name it.
            if (!seen.insert(next).second) continue;
            std::string error;
            auto text = reader.ReadDescription(next, error);
            if (!text) {
                eng::Log::Error("[ContentStreamingManager] The template {} cannot be read: {}", next, error);
                continue;
            }
            if (contentLibrary.Add(next, *text)) queue.push_back(next);
        }
    }
}

// onFail can run inside this call, when the reference is empty or the load throws; otherwise one
// of the two callbacks runs on completion. A caller must therefore have its state ready before
// calling.
std::optional<eng::AssetOperation> ContentStreamingManager::HandleDownload(
    const std::string& reference, const std::string& type, std::function<void(const eng::LoadedAsset&)> onFinish,
    std::function<void()> onFail, std::function<void(float)> onProgress) {
    if (reference.empty()) {
        eng::Log::Info("Reference null => fail");
        if (onFail) onFail();
        return std::nullopt;
    }
    eng::AssetOperation operation;
    try {
        operation = FlexibleContentDelivery::LoadAddressable(reference, type);
    } catch (const std::exception& e) {
        eng::Log::Error("[ContentStreamingManager] Error while downloading an Asset Reference: {}\n{}", reference,
                        e.what());
        if (onFail) onFail();
        return std::nullopt;
    }
    StartSequence(ReportProgress(operation, std::move(onProgress)));
    // The callbacks are moved only here, after the early exits that still need onFail. The
    // reference is copied, since the caller's string may be gone by the time the load ends.
    operation.OnCompleted(*this, [reference, onFinish = std::move(onFinish), onFail = std::move(onFail)](
                                     const eng::AssetOperation& done) {
        if (done.Succeeded()) {
            eng::Log::Info("[ContentStreamingManager] Successfully downloaded {}", done.Name());
            if (onFinish) onFinish(*done.Result());
        } else {
            eng::Log::Error("[ContentStreamingManager] Error while downloading an Asset Reference: {} ({})", reference,
                            done.Error());
            if (onFail) onFail();
        }
    });
    return operation;
}

void ContentStreamingManager::Report(float value, const std::function<void(float)>& onProgress) {
    eng::Log::Info("[ContentStreamingManager] Download: {:.0f}%", value * 100.0f);
    if (onProgress) onProgress(value);
}

// The parameters are taken by value because the sequence runs on over later frames, after the
// caller has returned. It reports once per frame; an operation that is already done when first
// looked at reports 100% alone, or nothing if it failed.
eng::Sequence ContentStreamingManager::ReportProgress(eng::AssetOperation operation,
                                                      std::function<void(float)> onProgress) {
    for (;;) {
        if (operation.IsDone()) {
            // A failed load keeps the share it reached: only a success reports the end.
            if (operation.Succeeded()) Report(1.0f, onProgress);
            co_return;
        }
        Report(operation.DownloadPercent(), onProgress);
        co_await eng::NextFrame();
    }
}

