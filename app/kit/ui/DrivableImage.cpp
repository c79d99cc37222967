/*
 * Turns encoded picture bytes into a texture on screen, and keeps those bytes so that data
 * arriving while the panel is inactive is decoded once it is enabled. SetImage and OnEnable both
 * lead to ApplyAndFade, which either parks the data behind `reapply` or decodes, publishes and
 * fades. internalImage owns the decoder whose texture is on show, so it is replaced only after a
 * successful decode.
 */
#include "app/kit/ui/DrivableImage.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"

namespace Kit::UI {

// Begins with a default decoder, because InternalImage and Texture dereference the pointer without
// a test and may be called before a picture is applied.
DrivableImage::DrivableImage() : internalImage(std::make_unique<IMGNBL>()) {}

void DrivableImage::VisitFields(eng::FieldVisitor& v) {
    v.Field(targetImage, "targetImage");
    v.Field(fadeDuration, "fadeDuration");
    v.Field(fit, "fit");
    v.Field(fitter, "fitter");
    v.Field(useMipMaps, "useMipMaps");
    v.Field(imgCanvas, "imgCanvas");
    v.Field(loadingCanvas, "loadingCanvas");
    eng::Behaviour::VisitFields(v);
}

void DrivableImage::OnEnable() {
    // The members go in as copies: ApplyAndFade takes its parameters by value and moves them back
    // into these same members.
    if (reapply) ApplyAndFade(lastRawImage, lastDebugName);
}

void DrivableImage::SetImage(std::vector<std::uint8_t> body, std::string debugName) {
    // Integer division by 1000, so a body of 1999 bytes is logged as 1 Kb.
    eng::Log::Info("[UI] Image downloaded {} Kb", body.size() / 1000);
    ApplyAndFade(std::move(body), std::move(debugName));
}

void DrivableImage::ApplyAndFade(std::vector<std::uint8_t> rawImage, std::string debugName) {
    lastRawImage = std::move(rawImage);
    lastDebugName = std::move(debugName);
    if (!IsActiveAndEnabled()) {
        reapply = true;
        return;
    }
    // Cleared before decoding, so data that fails to decode is not tried again at each later
    // enable.
    reapply = false;
    IMGNBL::Result decoded = IMGNBL::Read(lastRawImage, useMipMaps);
    if (!decoded.texture) {
        eng::Log::Error(decoded.error);
        if (!decoded.detail.empty()) eng::Log::Info("[IMGNBL] {} ({}): {}", lastDebugName, GetSceneObject().Name(), decoded.detail);
        return;
    }
    // The new decoder replaces the old one, and with it the previous texture.
    internalImage = std::make_unique<IMGNBL>(std::move(*decoded.texture));
    textureName = lastDebugName;
    const std::shared_ptr<const eng::Image>& texture = internalImage->GetTexture();
    if (targetImage) targetImage->texture = texture;
    OnApply.Invoke(texture);
    FadeGroups(1.0f, 0.0f);

    // Fitting comes last, since a picture without a size returns from here and must already be
    // shown by then. A 1600x800 picture gives the fitter a ratio of 2.
    if (fit && fitter) {
        if (texture->Width() <= 0 || texture->Height() <= 0) {
            eng::Log::Warning("[UI] {}: the picture {} is {}x{} and has no aspect ratio; the fitter is left as it was",
                              GetSceneObject().Name(), lastDebugName, texture->Width(), texture->Height());
            return;
        }
        fitter->SetEnabled(true);
        fitter->SetAspectRatio(static_cast<float>(texture->Width()) / static_cast<float>(texture->Height()));
    }
}

void DrivableImage::SetLoading() { FadeGroups(0.0f, 1.0f); }

void DrivableImage::FadeGroups(float picture, float loading) {
    if (imgCanvas) {
        // Ends the fade still running on this group; otherwise SetLoading during a fade-in would
        // leave two tweens pulling the alpha towards different targets.
        eng::Tweens::Kill(*imgCanvas);
        eng::UiTweens::Fade(*imgCanvas, picture, fadeDuration);
    }
    if (loadingCanvas) {
        eng::Tweens::Kill(*loadingCanvas);
        eng::UiTweens::Fade(*loadingCanvas, loading, fadeDuration);
    }
}

}  // namespace Kit::UI
