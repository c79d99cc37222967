#pragma once
// Opens ghost contents: a ghost spawned at the AR camera, glued to the content's code while the
// tracker follows it, with the content's commentary on the audio page. The ghost hides while its
// code is lost and comes back at the code's new place; a visitor who walks away from it (beyond
// ghostDiscardDistance, checked every distanceCheckTimer seconds) dismisses it.

#include <memory>

#include "app/qr/AudioModuleReferenceProvider.h"
#include "app/qr/QRContentModule.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Sequence.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/PrefabLibrary.h"

class AudioPlayer;

namespace QRHarbor {

class NewQRCodeTracker;
struct QRMarkerInfo;

class GhostContentModule : public QRContentModule {
public:
    std::shared_ptr<eng::ObjectTemplate> ghostTemplate;
    eng::Ref<NewQRCodeTracker> qrCodeTracker;
    float distanceCheckTimer = 2;     // seconds
    float ghostDiscardDistance = 6;   // metres
    eng::Ref<::AudioModuleReferenceProvider> AudioModuleReferenceProvider;
    eng::Ref<Kit::UI::Page> audioPage;
    eng::Ref<eng::SceneObject> ghost;
    std::shared_ptr<const QRContent> qrContent;
    // The app's audio player and the AR camera's object (ARManager's camera when unset).
    eng::Ref<::AudioPlayer> audioPlayer;  // the registered one when unset
    eng::Ref<eng::SceneObject> arCamera;

    QRContentType ContentType() const override { return QRContentType::Ghost; }
    // False for a content without a clip: the ghost lives as long as its commentary's page.
    bool ShowContent(std::shared_ptr<const QRContent> content) override;
    void HideContent() override;

    // The tracker's entry for the content's code, or null.
    const QRMarkerInfo* FindMarker(const QRContent& content) const;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    struct Cycle;
    eng::Sequence DistanceCheck();
    void PlaceOn(eng::SceneObject& codeObject);
    void OnCodeLost(const std::string& content);
    void OnCodeRegistered(const std::string& content, eng::SceneObject* object);
    void ListenToTracker(bool on);
    void EndCycle();
    void DestroyGhost();
    eng::SceneObject* Camera() const;

    std::shared_ptr<Cycle> cycle;
    eng::SequenceHandle distanceCheck;
    eng::Ref<NewQRCodeTracker> listenedTo;
    eng::EventHandlerId lostHandler = 0;
    eng::EventHandlerId registeredHandler = 0;
    eng::PrefabLibrary templates;
};

}  // namespace QRHarbor
