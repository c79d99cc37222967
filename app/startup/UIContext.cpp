/*
 * Gives context types their text names and exposes the fields of contexts and override pairs to a
 * field visitor under fixed names.
 */
#include "app/startup/UIContext.h"

std::string_view ToString(UIContextType type) {
    switch (type) {
        case UIContextType::Audio: return "Audio";
        case UIContextType::QRCode: return "QRCode";
        case UIContextType::Orloj: return "Orloj";
        case UIContextType::HistoryImage: return "HistoryImage";
        case UIContextType::Document: return "Document";
        case UIContextType::Window: return "Window";
        case UIContextType::Settings: return "Settings";
        case UIContextType::ARHelper: return "ARHelper";
        case UIContextType::Car: return "Car";
    }
    // Reached only when the integer behind the type matches no enumerator, for example 9; such a
    // value reads as Audio, which is also the default of contextType.
    return "Audio";
}

void UIContext::VisitFields(eng::FieldVisitor& v) {
    v.Field(contextType, "contextType");
    v.Field(page, "page");
    v.Field(hideStatusBar, "hideStatusBar");
    v.Field(ARScanningEnabled, "ARScanningEnabled");
}

void UIOverride::VisitFields(eng::FieldVisitor& v) {
    v.Field(type1, "type1");
    v.Field(type2, "type2");
}
