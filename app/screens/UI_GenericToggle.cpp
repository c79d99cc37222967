/*
 * Animates a switch between two mirrored knob positions and two track colours. Toggle records the
 * new state first and then starts the tweens, so IsOn gives the requested state while the knob is
 * still moving, and also when a graphic is not set.
 */
#include "app/screens/UI_GenericToggle.h"

#include "engine/core/FieldVisitor.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

void UI_GenericToggle::Toggle(bool on) {
    isOn = on;
    // A slide still running from the previous choice would otherwise finish on the wrong side.
    if (auto* knob = graphic.Get()) {
        eng::Tweens::Kill(*knob);
        // Off mirrors on: x is -18.26 with the default togglePosition; y stays as it is.
        eng::Vector2 target{on ? togglePosition : -togglePosition, knob->anchoredPosition.y};
        eng::UiTweens::AnchorPosTo(*knob, target, transitionTime).SetEase(ease);
    }
    if (auto* track = image.Get()) {
        eng::Tweens::Kill(*track);
        eng::UiTweens::ColorTo(*track, on ? OnColor : OffColor, transitionTime).SetEase(ease);
    }
}

void UI_GenericToggle::VisitFields(eng::FieldVisitor& v) {
    v.Field(graphic, "graphic");
    v.Field(image, "image");
    v.Field(OnColor, "OnColor");
    v.Field(OffColor, "OffColor");
    v.Field(togglePosition, "togglePosition");
    v.Field(transitionTime, "transitionTime");
    v.Field(ease, "ease");
    eng::Behaviour::VisitFields(v);
}
