/*
 * Registers the session with the XR system while enabled; `state` reads None when there is no
 * current engine or no XR system in it.
 */
#include "engine/xr/ARSession.h"

#include "engine/xr/XrSystem.h"

namespace eng {

SessionState ARSession::state() {
    if (!Engine::HasCurrent()) return SessionState::None;
    auto* xr = Engine::Current().FindSystem<XrSystem>();
    return xr ? xr->State() : SessionState::None;
}

void ARSession::Reset() { XrSystem::Get().ResetSession(); }

void ARSession::OnEnable() { XrSystem::Get().Add(*this); }

void ARSession::OnDisable() {
    if (auto* xr = Engine::Current().FindSystem<XrSystem>()) xr->Remove(*this);
}

}  // namespace eng
