#pragma once
// The overlays of the AR mode, as the context manager shows and hides them.

#include <string_view>

#include "app/kit/ui/Page.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Ref.h"

enum class UIContextType : int {
    Audio = 0,
    QRCode = 1,
    Orloj = 2,
    HistoryImage = 3,
    Document = 4,
    Window = 5,
    Settings = 6,
    ARHelper = 7,
    Car = 8,
};

std::string_view ToString(UIContextType type);

struct UIContext {
    UIContextType contextType = UIContextType::Audio;
    eng::Ref<Kit::UI::Page> page;
    bool hideStatusBar = false;
    bool ARScanningEnabled = true;

    void VisitFields(eng::FieldVisitor& v);
};

// Two contexts that may be visible together, in either order.
struct UIOverride {
    UIContextType type1 = UIContextType::Audio;
    UIContextType type2 = UIContextType::Audio;

    void VisitFields(eng::FieldVisitor& v);
};
