/*
 * Forwards a close request to the developer-mode manager, a promised reference that Awake asks the
 * DI container to resolve.
 */
#include "app/startup/CloseDevMode.h"

#include "app/foundation/DI.h"
#include "app/startup/DevModeManager.h"
#include "engine/core/FieldVisitor.h"

void CloseDevMode::VisitFields(eng::FieldVisitor& v) {
    v.Promise(devModeManager, "devModeManager");
    eng::Behaviour::VisitFields(v);
}

void CloseDevMode::Awake() { DI::Resolve(*this); }

void CloseDevMode::CloseWindow() {
    if (auto* manager = devModeManager.Get()) manager->CloseDevmode();
}
