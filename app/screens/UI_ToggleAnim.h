#pragma once
// A marker component of the settings panel's toggles: it has no fields and no behaviour.

#include "engine/core/Component.h"

class UI_ToggleAnim : public eng::Behaviour {};
