#pragma once
// Registers a list of the scene's system components with the InstanceManifest when it is
// created, in list order.
//
// AutoFill is the design-time helper that fills the list from the hierarchy. With scenes built in
// code, design time is the scene builder: while the registry's object is not in a loaded scene yet
// AutoFill fills the list; once the scene runs it does nothing.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::InstanceManagement {

class SingletonRegistry : public eng::Behaviour {
public:
    // The systems to register, in this order.
    std::vector<eng::Ref<eng::Component>> singletonsToRegister;
    // The deepest hierarchy level (counted from the scene root) that AutoFill accepts.
    int autoFillDepth = 2;

    void VisitFields(eng::FieldVisitor& v) override;

    // Replaces the list with every behaviour on active objects from this one down, except this
    // registry, whose depth is at most autoFillDepth. Does nothing while the scene runs.
    void AutoFill();

    // `count` plus the number of ancestors of `t` up to its scene's root, at most 100.
    static float GetChildDepth(const eng::SceneObject& t, int count);

protected:
    void Awake() override;
};

}  // namespace Kit::InstanceManagement
