/*
 * Stores the clock reading before raising the event, so listeners read the new time.
 */
#include "app/foundation/CurrentTime.h"

#include "engine/core/Engine.h"

namespace Tools {

void CurrentTime::UpdateTime() {
    SourceValue = eng::Engine::Current().Clock().Now();
    changed.Invoke(*this);
}

}  // namespace Tools
