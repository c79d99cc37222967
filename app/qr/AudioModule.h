#pragma once
// Opens audio contents: hands the content's localized clip to the audio player and, once it has
// loaded, shows the Audio context. The page's close deselects the content.
//
// Each show is one cycle of the audio page: a hide that lands before this cycle's page has been
// shown belongs to the page's previous content and is not taken as this content's close.
//
// Power saving: a show announces it (AboutToEnable) at once, switches it on when the page is up
// and clears the announcement; the page's close switches it off unless another page has
// announced it meanwhile.

#include <memory>

#include "app/qr/AudioModuleReferenceProvider.h"
#include "app/qr/QRContentModule.h"
#include "engine/core/Ref.h"

class AudioPlayer;
class PowerSavingManager;

namespace QRHarbor {

class AudioModule : public QRContentModule {
public:
    eng::Ref<::AudioPlayer> audioPlayer;  // the registered one when unset
    eng::Ref<AudioModuleReferenceProvider> refs;
    eng::Ref<::PowerSavingManager> PowerSavingManager;

    QRContentType ContentType() const override { return QRContentType::Audio; }
    // False for a content without a clip: nothing opens.
    bool ShowContent(std::shared_ptr<const QRContent> content) override;
    void HideContent() override;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    struct Cycle;
    void EndCycle();
    Kit::UI::Page* AudioPage() const;

    std::shared_ptr<Cycle> cycle;
};

}  // namespace QRHarbor
