/*
 * Passes enable changes and step sequences on to the current engine, which runs the lifecycle; the
 * component itself keeps the flags and a pointer to its object.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace eng {

Component::~Component() = default;

const std::string& Component::Name() const { return owner->Name(); }

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    // On an object that is not live just the flag changes; the engine reads it when it wakes the
    // component.
    if (owner && owner->IsLive()) Engine::Current().OnEnabledChanged(*this, value);
}

bool Component::IsActiveAndEnabled() const { return awoken && enabled && owner && owner->ActiveInHierarchy(); }

SequenceHandle Component::StartSequence(Sequence sequence) {
    if (!owner || !owner->ActiveInHierarchy()) {
        Log::Error("The step sequence of {} was not started: the object \"{}\" is inactive", TypeName(),
                   owner ? owner->Name() : std::string("?"));
        return {};
    }
    return Engine::Current().Sequences().Start(std::move(sequence), this);
}

void Component::StopSequence(SequenceHandle handle) { Engine::Current().Sequences().Stop(handle); }

void Component::StopAllSequences() { Engine::Current().Sequences().StopAll(this); }

}  // namespace eng
