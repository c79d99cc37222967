/*
 * Ends an object's life token on destruction and finds its run-time class name.
 */
#include "engine/core/Object.h"

#include <typeinfo>

#include "engine/core/TypeName.h"

namespace eng {

// Handles share the token and can outlive the object, so it is marked here even without MarkDead.
Object::~Object() { token->alive = false; }

const std::string& Object::TypeName() const { return SimpleTypeName(typeid(*this)); }

}  // namespace eng
