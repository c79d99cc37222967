#pragma once
// One slot of the category grid: the category's picture and name; a tap chooses the category.
// The slot is hidden from its creation on and whenever it is disabled, and shows only once
// Init gives it a category, so the unused slots of the grid's last row stay hidden.

#include <functional>

#include "app/data/POICategory.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace eng {
class Button;
class LocalizeStringEvent;
}  // namespace eng
class UI_CloudImage;

class UI_POICategoryButton : public eng::Behaviour {
public:
    static constexpr int kPictureWidth = 350;
    static constexpr int kPictureHeight = 200;

    eng::Ref<UI_CloudImage> cloudImage;
    eng::Ref<eng::LocalizeStringEvent> stringEvent;
    eng::Ref<eng::Button> button;

    // Shows the slot with `category`; a tap calls `onClick` with it (the earlier binding is removed).
    void Init(const POICategory& category, std::function<void(const POICategory&)> onClick);
    const POICategory& Category() const { return category; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDisable() override;

private:
    POICategory category;
    eng::Ref<eng::Button> bound;
    eng::EventHandlerId clickHandler = 0;
};
