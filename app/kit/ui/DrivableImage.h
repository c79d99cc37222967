#pragma once
// A picture panel: shows a picture decoded from an IMGNBL file or an ordinary PNG or JPEG, with a
// cross-fade from a loading indicator.
//
// ApplyAndFade remembers the data; while the panel is not active in the scene it only marks the
// picture for later, and applies it when the panel is enabled again. Applying decodes the data,
// shows the texture in targetImage (the previous one is let go), raises OnApply, fades the
// picture's group in and the loading group out over fadeDuration, and with `fit` gives the fitter
// the picture's aspect ratio. Data that does not decode is logged and changes nothing: a panel
// in its loading state stays in it. A picture without height (or width) has no aspect ratio: it
// is shown, logged, and the fitter left as it was.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/content/IMGNBL.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/image/Image.h"

namespace eng {
class AspectRatioFitter;
class CanvasGroup;
class RawImage;
}  // namespace eng

namespace Kit::UI {

class DrivableImage : public eng::Behaviour {
public:
    eng::Ref<eng::RawImage> targetImage;
    float fadeDuration = 0.3f;
    bool fit = false;
    eng::Ref<eng::AspectRatioFitter> fitter;
    bool useMipMaps = false;
    eng::Ref<eng::CanvasGroup> imgCanvas;
    eng::Ref<eng::CanvasGroup> loadingCanvas;
    eng::Event<const std::shared_ptr<const eng::Image>&> OnApply;

    DrivableImage();

    void VisitFields(eng::FieldVisitor& v) override;

    // A downloaded picture: logs its size, then ApplyAndFade.
    void SetImage(std::vector<std::uint8_t> body, std::string debugName);
    void ApplyAndFade(std::vector<std::uint8_t> rawImage, std::string debugName);
    // Back to the loading state: the picture fades out, the loading indicator in.
    void SetLoading();

    const IMGNBL& InternalImage() const { return *internalImage; }
    // The texture shown, and the name it was given.
    const std::shared_ptr<const eng::Image>& Texture() const { return internalImage->GetTexture(); }
    const std::string& TextureName() const { return textureName; }
    bool Reapply() const { return reapply; }
    const std::string& LastDebugName() const { return lastDebugName; }

protected:
    void OnEnable() override;

private:
    void FadeGroups(float picture, float loading);

    std::unique_ptr<IMGNBL> internalImage;
    std::vector<std::uint8_t> lastRawImage;
    std::string lastDebugName;
    std::string textureName;
    bool reapply = false;
};

}  // namespace Kit::UI
