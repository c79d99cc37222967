#pragma once
// The face-filter options: the visitor picks the social app once (kept in the "Filter"
// preference), and from then on the current face filter's link for that app opens at once.
// Registers itself at creation. Only http and https links are handed to the system's link handler
// (an address without a scheme is taken as https); anything else is refused with a log line.

#include <functional>
#include <string>
#include <string_view>

#include "app/data/FaceFilter.h"
#include "app/kit/ui/Page.h"
#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

enum class FilterOptions : int { None = 0, Instagram = 1, Facebook = 2 };

std::string_view ToString(FilterOptions option);

class UI_FilterOptions : public eng::Behaviour, public PageWrapping<UI_FilterOptions> {
public:
    eng::Ref<Kit::UI::Page> Page;
    FilterOptions option = FilterOptions::None;
    // Set by the content streaming manager: the current face filter, or null.
    std::function<const FaceFilter*()> GetFaceFilter;

    void VisitFields(eng::FieldVisitor& v) override;

    void Show();
    void OptionChosen(FilterOptions chosenOption);
    void Hide();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void LoadOption();
};
