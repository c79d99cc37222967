#pragma once
// Tracks large pictures from whichever part is in view: each target's picture is learnt whole
// ("Id:parent", printed 1.5 m wide) and as a 3 x 3 grid of slices ("Id:0" .. "Id:8", 0.5 m each,
// 0 top left, 4 the centre, 8 bottom right). A tracked slice tells where the picture's centre is;
// the target counts as tracked while the whole picture or any slice is.
//
// It makes its own library the tracker's (which removes every trackable), so it is a tool for a
// scene of its own, not a companion of the AR content manager.
//
// Names the tracker reports that are not of this form, or whose Id no TrackedImageData has, are
// left alone (the tracker's library may hold other pictures).
//
// The places found are kept as poses (a copy taken when found), not as the trackables' live
// transforms: a target whose data has UpdatePosition off keeps the first centre found for good,
// while the tracker goes on moving its trackables.
//
// Slicing uses whole slices of width / 3 and height / 3 pixels: when the picture's size is not a
// multiple of 3, the grid keeps to the picture's bottom-left corner and the extra rows at the top
// and columns at the right belong to no slice.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ar/TrackedImageData.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/image/Image.h"
#include "engine/math/Pose.h"
#include "engine/math/Vector2.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARTrackedImageManager.h"
#include "engine/xr/ReferenceImageLibrary.h"
#include "engine/xr/XrTypes.h"

class ImageTrackingHelper : public eng::Behaviour {
public:
    using StateCallback = std::function<void(const std::string&, bool)>;

    eng::Ref<eng::ARTrackedImageManager> imageManager;
    std::shared_ptr<eng::RuntimeReferenceImageLibrary> ImageLibrary;
    std::vector<TrackedImageData> TrackedImages;
    std::vector<eng::Ref<eng::SceneObject>> DebugHolders;
    std::vector<eng::Ref<eng::SceneObject>> DebugRotation;
    std::map<std::string, eng::TrackingState> lastStates;
    std::map<std::string, StateCallback> callbacks;
    std::map<std::string, eng::Pose> parentsTransforms;
    std::map<int, eng::Ref<eng::SceneObject>> debugObjects;
    // The viewer the placed objects face; the scene's first rendering camera when unset.
    eng::Ref<eng::Camera> mainCamera;

    void VisitFields(eng::FieldVisitor& v) override;

    // Meant for a TrackedImageData's OnStateChanged: logs, places and shows or hides its Prefab.
    void PrefabDisplay(const std::string& id, bool tracked);

    // The blocks of `img`, rows from the top of the picture down, columns left to right.
    static std::vector<std::shared_ptr<eng::Image>> SliceImage(const eng::Image& img, int totalInRow,
                                                                int totalInCol);
    // (across, along) from slice `index` of a 3 x 3 grid to the picture's centre; (0, 0) outside
    // 0..8.
    static eng::Vector2 GetDirectionToCenter(int index);

    // A name of this helper's library split into its target Id and its suffix: "parent" or a
    // slice 0..8. Empty for any other name.
    struct PartName {
        std::string id;
        bool parent = false;
        int slice = -1;
    };
    static std::optional<PartName> ParseName(const std::string& name);

    // Registration steps, also run by Start.
    eng::Sequence AddSliced(std::shared_ptr<eng::Image> img, std::string id, StateCallback callback, int itemsInRow,
                            int itemsInCol);
    eng::Sequence AddImageToLibrary(std::shared_ptr<const eng::Image> img, std::string id, int childScale);

    eng::TrackingState StateOf(const std::string& name) const;
    TrackedImageData* FindData(const std::string& id);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    eng::Sequence Setup();
    void OnTrackedImagesChanged(const eng::ARTrackedImagesChangedEventArgs& args);
    void AddOrUpdatePosition(const std::string& id, const eng::Pose& pose);
    void CalculateCenter(const PartName& part, const std::string& fullName, const eng::ARTrackedImage& image);
    void OnStateChange(const std::string& id);
    eng::Camera* ViewerCamera() const;

    eng::EventHandlerId changedHandler = 0;
};
