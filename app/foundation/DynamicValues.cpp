/*
 * Feeds live values into the localization variables of one group. The time variable is looked up
 * anew on every Update and told to refresh itself, while the QR count is kept in a field here and
 * pushed out when IncrementQRs runs.
 */
#include "app/foundation/DynamicValues.h"

#include "app/foundation/CurrentTime.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"

namespace Tools {

void DynamicValues::VisitFields(eng::FieldVisitor& v) {
    v.Field(QRs, "QRs");
    eng::Behaviour::VisitFields(v);
}

eng::LocalTime DynamicValues::Date() { return eng::Engine::Current().Clock().Now(); }

void DynamicValues::Update() {
    auto time = eng::LocalizationSystem::Get().Variables(kGroup).FindAs<CurrentTime>(kCurrentTimeVariable);
    if (!time) {
        // Said once: the localization settings define no such variable.
        if (!warnedNoTime) eng::Log::Warning("[DynamicValues] No variable \"global.CurrentTime\" to update");
        warnedNoTime = true;
        return;
    }
    time->UpdateTime();
}

void DynamicValues::IncrementQRs() {
    ++QRs;
    auto& group = eng::LocalizationSystem::Get().Variables(kGroup);
    auto count = group.FindAs<eng::IntVariable>(kQRsVariable);
    // Created on demand, so the first increment needs no such variable beforehand; later
    // increments find it and only set its value.
    if (!count) {
        count = std::make_shared<eng::IntVariable>();
        group.Add(kQRsVariable, count);
    }
    count->SetValue(QRs);
}

}  // namespace Tools
