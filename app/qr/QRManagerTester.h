#pragma once
// The developer overlay of the QR tracker: one label per followed code on `canvas`, shown while
// the code is among the visible markers, at the code's screen position, green while the code is
// actively tracked and red otherwise, with its precision, ring position and the seconds left
// before it goes passive.

#include <map>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/PrefabLibrary.h"

namespace QRHarbor {

class QRManager;
class NewQRCodeTracker;
struct QRMarkerInfo;

class QRManagerTester : public eng::Behaviour {
public:
    eng::Ref<QRHarbor::QRManager> QRManager;
    // Cleared content -> its label.
    std::map<std::string, eng::Ref<eng::SceneObject>> objs;
    // A label object with a text below it; without one a plain text object is made.
    std::shared_ptr<eng::ObjectTemplate> labelTemplate;
    eng::Ref<eng::SceneObject> canvas;

    void VisitFields(eng::FieldVisitor& v) override;

    // The label text of `marker` at time `now`.
    static std::string LabelText(const QRMarkerInfo& marker, float now, float trackPassivelyTimeout);
    // Empties every followed code's ring of pose candidates.
    void ResetSamples();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnRegistered(const std::string& content);
    void OnLost(const std::string& content);
    NewQRCodeTracker* Tracker() const;

    eng::Ref<NewQRCodeTracker> listenedTo;
    eng::EventHandlerId registeredHandler = 0;
    eng::EventHandlerId lostHandler = 0;
    eng::PrefabLibrary templates;
};

}  // namespace QRHarbor
