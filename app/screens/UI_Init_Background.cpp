/*
 * Places the start scene's background with the same SlidePosition formula that the intro's class
 * provides, so equal widths and progress give equal positions.
 */
#include "app/screens/UI_Init_Background.h"

#include "app/kit/ui/Page.h"
#include "app/screens/UI_Intro_Background.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

void UI_Init_Background::SetProgress(float progress) {
    auto* rect = BackgroundRect.Get();
    if (!rect) {
        eng::Log::Warning("[UI] {}: no BackgroundRect to slide", Name());
        return;
    }
    // The position is worked out from the current width; after a resize it has to be set again.
    rect->anchoredPosition.x = UI_Intro_Background::SlidePosition(rect->GetRect().width, progress);
}

void UI_Init_Background::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(BackgroundRect, "BackgroundRect");
    eng::Behaviour::VisitFields(v);
}
