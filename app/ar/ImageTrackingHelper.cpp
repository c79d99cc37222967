/*
 * Learns each configured picture whole and as nine slices, then merges the reports on those parts
 * into one state and one position per picture. Setup fills the library through AddSliced and
 * subscribes to changes last. For each update the handler stores the part's state and pose,
 * derives the picture's centre, and lets OnStateChange report a change through the callback.
 * lastStates and parentsTransforms are keyed by part names such as "id:parent" and "id:4" as well
 * as by the bare id; Update poses the prefabs from the bare-id entries.
 */
#include "app/ar/ImageTrackingHelper.h"

#include <cstring>
#include <utility>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Quaternion.h"
#include "engine/xr/ARTrackedImage.h"

namespace {

// The physical width given to each slice; the whole picture is registered at this times the grid,
// 1.5 m.
constexpr float kSliceWidthMetres = 0.5f;
// ParseName accepts slices 0 to 8 and GetDirectionToCenter has nine entries, so another grid size
// needs both changed.
constexpr int kGrid = 3;

}  // namespace

void ImageTrackingHelper::VisitFields(eng::FieldVisitor& v) {
    v.Field(imageManager, "imageManager");
    v.Records(TrackedImages, "TrackedImages");
    v.Field(DebugHolders, "DebugHolders");
    v.Field(DebugRotation, "DebugRotation");
    v.Field(mainCamera, "mainCamera");
    Behaviour::VisitFields(v);
}

// --- names, slices, directions ------------------------------------------------------------------

std::optional<ImageTrackingHelper::PartName> ImageTrackingHelper::ParseName(const std::string& name) {
    // Splits at the first colon: "orloj:4" gives id "orloj" and slice 4, while "orloj", ":4",
    // "orloj:9" and "orloj:12" are refused. An id must therefore hold no colon itself, or its
    // parts are not recognised.
    auto colon = name.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    PartName part;
    part.id = name.substr(0, colon);
    std::string suffix = name.substr(colon + 1);
    if (suffix == "parent") {
        part.parent = true;
    } else if (suffix.size() == 1 && suffix[0] >= '0' && suffix[0] <= '8') {
        part.slice = suffix[0] - '0';
    } else {
        return std::nullopt;
    }
    return part;
}

std::vector<std::shared_ptr<eng::Image>> ImageTrackingHelper::SliceImage(const eng::Image& img, int totalInRow,
                                                                         int totalInCol) {
    std::vector<std::shared_ptr<eng::Image>> slices;
    if (totalInRow <= 0 || totalInCol <= 0) return slices;
    // Whole pixels only: a 1000 x 700 picture in a 3 x 3 grid gives slices of 333 x 233, and the
    // last column on the right is left out.
    const int w = img.Width() / totalInRow;
    const int h = img.Height() / totalInCol;
    const size_t channels = static_cast<size_t>(img.Channels());
    // Bands of h rows counted from the picture's bottom edge, the top band first; the rows above
    // the top band (height % totalInCol of them) are left out.
    const int bottomOfGrid = img.Height();
    const int topOfGrid = bottomOfGrid - h * totalInCol;
    for (int band = 0; band < totalInCol; ++band) {
        const int firstRow = topOfGrid + band * h;
        for (int column = 0; column < totalInRow; ++column) {
            auto slice = std::make_shared<eng::Image>(w, h, img.Format());
            // Copied row by row because a slice is narrower than the picture. The offset is in
            // bytes with one byte per channel: column 1 of a 333 wide RGB slice starts at byte
            // 999.
            for (int y = 0; y < h; ++y)
                std::memcpy(slice->Row(y), img.Row(firstRow + y) + static_cast<size_t>(column * w) * channels,
                            static_cast<size_t>(w) * channels);
            // The position in the list becomes the slice number, band x columns + column, so band
            // 1, column 2 is slice 5. GetDirectionToCenter relies on this order.
            slices.push_back(std::move(slice));
        }
    }
    return slices;
}

eng::Vector2 ImageTrackingHelper::GetDirectionToCenter(int index) {
    // Indexed by slice, top row first, x to the right and y upwards: from slice 0 at the top left
    // the centre lies right and down, (1, -1), and slice 4 is the centre itself.
    static const eng::Vector2 directions[] = {{1, -1}, {0, -1}, {-1, -1}, {1, 0}, {0, 0},
                                              {-1, 0}, {1, 1},  {0, 1},   {-1, 1}};
    if (index < 0 || index > 8) return {0, 0};
    return directions[index];
}

eng::TrackingState ImageTrackingHelper::StateOf(const std::string& name) const {
    // None marks a name that was never registered, as registered ones start at Limited.
    auto it = lastStates.find(name);
    return it == lastStates.end() ? eng::TrackingState::None : it->second;
}

TrackedImageData* ImageTrackingHelper::FindData(const std::string& id) {
    // With duplicate ids the first entry wins. The pointer leads into the vector, so it must not
    // be kept across changes to TrackedImages.
    for (auto& data : TrackedImages)
        if (data.Id == id) return &data;
    return nullptr;
}

// --- registration --------------------------------------------------------------------------------

void ImageTrackingHelper::Start() { StartSequence(Setup()); }

eng::Sequence ImageTrackingHelper::Setup() {
    if (!imageManager) {
        eng::Log::Warning("[TRACKING] {} has no image manager; nothing is tracked", GetSceneObject().Name());
        co_return;
    }
    ImageLibrary = imageManager->CreateRuntimeLibrary();
    // Set before pictures are added, because AddImageToLibrary fetches the library from the
    // manager.
    imageManager->SetReferenceLibrary(ImageLibrary);
    for (size_t i = 0; i < TrackedImages.size(); ++i) {
        std::string id = TrackedImages[i].Id;
        // The callback carries no pointer to the entry and searches by id when called, so it still
        // works if the vector has moved its elements.
        auto callback = [this](const std::string& target, bool tracked) {
            if (auto* data = FindData(target)) data->OnStateChanged.Invoke(target, tracked);
        };
        co_await AddSliced(TrackedImages[i].Texture, id, callback, kGrid, kGrid);
    }
    // Adding the pictures takes many frames, in which the manager may have been destroyed.
    if (!imageManager) co_return;
    // Enabled and subscribed after the last picture, so the handler here does not run on
    // half-registered names.
    imageManager->SetEnabled(true);
    changedHandler = imageManager->trackedImagesChanged.Add(
        *this, [this](const eng::ARTrackedImagesChangedEventArgs& args) { OnTrackedImagesChanged(args); });
}

eng::Sequence ImageTrackingHelper::AddSliced(std::shared_ptr<eng::Image> img, std::string id, StateCallback callback,
                                             int itemsInRow, int itemsInCol) {
    // A picture left out here gets no states and no callback, and the remaining ones are still
    // registered.
    if (!img || img->Empty() || id.empty()) {
        eng::Log::Warning("[TRACKING] \"{}\" has no picture to learn; left out", id);
        co_return;
    }
    co_await AddImageToLibrary(img, id + ":parent", itemsInRow);
    callbacks[id] = std::move(callback);
    auto slices = SliceImage(*img, itemsInRow, itemsInCol);
    // Starting at Limited makes the first Tracking count as a change and be reported. It also lets
    // OnStateChange fall back on the slices before the whole picture has been seen.
    lastStates[id] = eng::TrackingState::Limited;
    lastStates[id + ":parent"] = eng::TrackingState::Limited;
    for (size_t i = 0; i < slices.size(); ++i) {
        std::string name = fmt::format("{}:{}", id, i);
        lastStates[name] = eng::TrackingState::Limited;
        co_await AddImageToLibrary(slices[i], name, 1);
        int count = ImageLibrary ? ImageLibrary->Count() : 0;
        eng::Log::Info("[TRACKING] original index: {}:{} actual index in library: {}", id, i, count - 1);
    }
}

eng::Sequence ImageTrackingHelper::AddImageToLibrary(std::shared_ptr<const eng::Image> img, std::string id,
                                                     int childScale) {
    const bool whole = id.find(":parent") != std::string::npos;
    // The scale counts only for the whole picture: 3 x 0.5 = 1.5 m, while a slice is 0.5 m.
    const float width = whole ? static_cast<float>(childScale) * kSliceWidthMetres : kSliceWidthMetres;
    // Spreads the work over frames. The manager and its library are fetched after the wait, since
    // either may have changed during it.
    co_await eng::NextFrame();
    auto library = imageManager ? imageManager->referenceLibrary() : nullptr;
    if (!library || !library->IsMutable()) co_return;
    // Callers await this sequence, so one job finishes before the next is scheduled. A failed job
    // is logged and does not stop the others.
    auto job = library->ScheduleAddImageWithValidationJob(std::move(img), id, width);
    while (!job.IsCompleted()) co_await eng::EndOfFrame();
    if (job.Status() != eng::AddImageJobStatus::Success)
        eng::Log::Warning("[TRACKING] {} was not added to the library: {} {}", id, eng::Name(job.Status()),
                          job.Detail());
}

// --- tracking ------------------------------------------------------------------------------------

void ImageTrackingHelper::OnTrackedImagesChanged(const eng::ARTrackedImagesChangedEventArgs& args) {
    // Only the updated list is read, so a picture's state changes through updates and not when it
    // is added or removed.
    for (auto& ref : args.updated) {
        auto* image = ref.Get();
        if (!image) continue;
        const std::string& name = image->referenceImageName;
        auto part = ParseName(name);
        if (!part || !FindData(part->id)) continue;  // not one of ours
        lastStates[name] = image->trackingState;
        auto& t = image->GetSceneObject().GetTransform();
        AddOrUpdatePosition(name, {t.Position(), t.Rotation()});
        // The centre is stored before OnStateChange runs, so that a callback placing content finds
        // it. The picture's own state is still the old one here, which lets the first tracked
        // update past the check in CalculateCenter.
        if (image->trackingState == eng::TrackingState::Tracking) CalculateCenter(*part, name, *image);
        OnStateChange(part->id);
    }
}

void ImageTrackingHelper::AddOrUpdatePosition(const std::string& id, const eng::Pose& pose) {
    auto it = parentsTransforms.find(id);
    if (it == parentsTransforms.end()) {
        // The first pose is kept whatever the settings; later ones replace it only with
        // UpdatePosition on, so a fixed picture keeps its first pose.
        parentsTransforms.emplace(id, pose);
        return;
    }
    auto part = ParseName(id);
    // Part names and bare ids both arrive here; a bare id does not parse and is looked up as it
    // stands.
    auto* data = FindData(part ? part->id : id);
    if (data && data->UpdatePosition) it->second = pose;
}

void ImageTrackingHelper::CalculateCenter(const PartName& part, const std::string& fullName,
                                          const eng::ARTrackedImage& image) {
    auto* data = FindData(part.id);
    if (!data) return;
    // With UpdatePosition off, the centre is frozen while the picture counts as tracked.
    if (StateOf(part.id) == eng::TrackingState::Tracking && !data->UpdatePosition) {
        eng::Log::Info("[TRACKING] " + part.id + " is currently tracked, not updating position.");
        return;
    }
    eng::Log::Info("[TRACKING] - Calculating center for " + fullName);
    auto& t = image.GetSceneObject().GetTransform();
    if (part.parent) {
        eng::Log::Info("[TRACKING] " + part.id + " - It was a parent, so we don't need to calculate anything.");
        // The whole picture's pose already is its centre, so it is stored under the bare id
        // unchanged.
        AddOrUpdatePosition(part.id, {t.Position(), t.Rotation()});
        return;
    }
    eng::Vector2 d = GetDirectionToCenter(part.slice);
    eng::Log::Info("[TRACKING] Since the index was {}, the direction is {}", part.slice, d.ToString());
    // Shifts by half the local scale along each axis: slice 0 with a scale of 0.5 moves 0.25 along
    // right and 0.25 against forward, and slice 4 does not move.
    eng::Pose centre{t.Position() + d.x * t.Right() * (t.localScale.x * 0.5f) +
                         d.y * t.Forward() * (t.localScale.y * 0.5f),
                     t.Rotation()};
    // Written directly, past the keep-first rule of AddOrUpdatePosition, so the part's raw pose is
    // replaced by the derived one.
    parentsTransforms[fullName] = centre;
    if (data->UpdatePosition) {
        AddOrUpdatePosition(part.id, centre);
    } else if (!data->PositionSet) {
        AddOrUpdatePosition(part.id, centre);
        // From here on PrefabDisplay leaves the prefab's position alone unless UpdatePosition is
        // on.
        data->PositionSet = true;
    }
}

void ImageTrackingHelper::OnStateChange(const std::string& id) {
    eng::TrackingState p = StateOf(id + ":parent");
    // The slices are asked only while the whole picture is Limited: one tracked slice is then
    // enough for Tracking. Any other state of the whole picture stands as it is.
    if (p == eng::TrackingState::Limited) {
        bool anySlice = false;
        for (int i = 0; i < kGrid * kGrid && !anySlice; ++i)
            anySlice = StateOf(fmt::format("{}:{}", id, i)) == eng::TrackingState::Tracking;
        p = anySlice ? eng::TrackingState::Tracking : eng::TrackingState::Limited;
    }
    // The callback runs on changes only, but Limited to None is one too, so it can get false twice
    // in a row.
    if (p == StateOf(id)) return;
    // Stored before the callback, so that a nested call finds no change and does not report it
    // again.
    lastStates[id] = p;
    auto it = callbacks.find(id);
    if (it != callbacks.end() && it->second) {
        auto callback = it->second;  // the callback may change the table
        callback(id, p == eng::TrackingState::Tracking);
    }
}

void ImageTrackingHelper::PrefabDisplay(const std::string& id, bool tracked) {
    eng::Log::Info("[TRACKING] " + id + " " + (tracked ? "True" : "False"));
    auto* data = FindData(id);
    if (!data) return;
    auto* prefab = data->Prefab.Get();
    if (!prefab) return;
    auto stored = parentsTransforms.find(id);
    // Without a stored pose the prefab is only switched on or off where it stands.
    if (stored != parentsTransforms.end()) {
        eng::Log::Info("[TRACKING] - {} is being placed to {}", id, stored->second.position.ToString());
        auto& t = prefab->GetTransform();
        if (data->UpdatePosition || !data->PositionSet) t.SetPosition(stored->second.position);
        if (data->UpdateRotation) t.SetRotation(stored->second.rotation);
    }
    // Switched after placing, so that the prefab does not show at its old position first.
    prefab->SetActive(tracked);
}

eng::Camera* ImageTrackingHelper::ViewerCamera() const {
    // An assigned camera wins. Otherwise the scene is searched for the rendering camera of lowest
    // depth, and on a tie the first one found stays.
    if (auto* camera = mainCamera.Get()) return camera;
    auto* scene = GetSceneObject().GetScene();
    if (!scene) return nullptr;
    eng::Camera* best = nullptr;
    for (size_t i = 0; i < scene->RootCount(); ++i)
        for (auto* camera : scene->Root(i).GetComponentsInChildren<eng::Camera>())
            if (camera->IsRendering() && (!best || camera->depth < best->depth)) best = camera;
    return best;
}

void ImageTrackingHelper::Update() {
    eng::Camera* camera = nullptr;
    // The search may walk the whole scene, so it runs at most once per frame and only when a
    // picture needs it. The flag is separate because a null camera is a valid result.
    bool cameraLooked = false;
    for (auto& data : TrackedImages) {
        auto stored = parentsTransforms.find(data.Id);
        auto* prefab = data.Prefab.Get();
        // A picture no longer tracked is skipped, so its prefab keeps its last pose.
        if (stored == parentsTransforms.end() || !prefab || StateOf(data.Id) != eng::TrackingState::Tracking) continue;
        if (!cameraLooked) {
            camera = ViewerCamera();
            cameraLooked = true;
        }
        float yaw = camera ? camera->GetSceneObject().GetTransform().EulerAngles().y : 0.0f;
        // The stored rotation is not used: the prefab is pitched by 90 degrees and turned by the
        // camera's yaw alone, so a yaw of 30 gives 210. Without a camera the turn is 180.
        prefab->GetTransform().SetPositionAndRotation(stored->second.position + data.OffsetPosition,
                                                      eng::Quaternion::Euler(90, yaw + 180, 0));
    }
}

void ImageTrackingHelper::OnDestroy() {
    // The handler captures this object, so it must not stay with a manager that lives on.
    if (auto* manager = imageManager.Get()) manager->trackedImagesChanged.Remove(changedHandler);
}
