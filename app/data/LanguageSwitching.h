#pragma once
// Selects an available locale by its position, once the localization system has started. Meant
// to be bound to a control.

#include "engine/core/Component.h"

class LanguageSwitching : public eng::Behaviour {
public:
    void ChangeLocale(int localeIndex);

private:
    eng::Sequence SelectWhenReady(int localeIndex);
};
