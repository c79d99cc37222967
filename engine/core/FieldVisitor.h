#pragma once
// Field declarations without reflection. Each component class lists the fields that matter to
// the engine once, in declaration order, in `VisitFields`, and ends by calling its direct base:
//
//   void ContentStreamingManager::VisitFields(eng::FieldVisitor& v) {
//       v.Inject(flexibleContentDelivery, "flexibleContentDelivery");   // required reference
//       v.Promise(recordingManager, "recordingManager");                 // filled now or later
//       v.Field(fadeSeconds, "fadeSeconds");                             // plain value
//       Base::VisitFields(v);
//   }
//
// This gives every visitor the order "own class first, then base classes; declaration order".
// The dependency registry reads the marks; prefab and scene descriptions set fields by name.
// Several marks on one field are allowed; a visitor takes the strongest (required, then optional,
// then promised).

#include <string>
#include <variant>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeName.h"

namespace eng {

namespace FieldMark {
enum : unsigned { None = 0, Inject = 1, TryInject = 2, Promise = 4 };
}

// One reference field of a component, type-erased.
struct RefField {
    const char* name;
    unsigned marks;
    TypeKey type;  // the declared type of the handle: the lookup key of the registry
    void* field;
    // Stores `value` in the field; a value of another type than the declared one stores null.
    void (*assign)(void* field, Object* value);
    Object* (*read)(void* field);

    void Assign(Object* value) const { assign(field, value); }
    Object* Read() const { return read(field); }
};

// A list of references (for example the systems a registry component registers).
struct RefListField {
    const char* name;
    TypeKey elementType;
    void* field;
    void (*clear)(void* field);
    // Appends `value` (null when it is not of the element type).
    void (*append)(void* field, Object* value);

    void Clear() const { clear(field); }
    void Append(Object* value) const { append(field, value); }
};

using ValueField = std::variant<bool*, int*, float*, double*, std::string*, std::vector<std::string>*>;

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    template <class T>
    void Field(Ref<T>& ref, const char* name, unsigned marks = FieldMark::None) {
        VisitRef(RefField{name, marks, TypeKey::Of<T>(), &ref,
                          [](void* f, Object* value) { *static_cast<Ref<T>*>(f) = Ref<T>(dynamic_cast<T*>(value)); },
                          [](void* f) -> Object* { return static_cast<Ref<T>*>(f)->Get(); }});
    }
    template <class T>
    void Inject(Ref<T>& ref, const char* name) {
        Field(ref, name, FieldMark::Inject);
    }
    template <class T>
    void TryInject(Ref<T>& ref, const char* name) {
        Field(ref, name, FieldMark::TryInject);
    }
    template <class T>
    void Promise(Ref<T>& ref, const char* name) {
        Field(ref, name, FieldMark::Promise);
    }

    template <class T>
    void Field(std::vector<Ref<T>>& list, const char* name) {
        VisitRefList(RefListField{
            name, TypeKey::Of<T>(), &list, [](void* f) { static_cast<std::vector<Ref<T>>*>(f)->clear(); },
            [](void* f, Object* value) {
                static_cast<std::vector<Ref<T>>*>(f)->push_back(Ref<T>(dynamic_cast<T*>(value)));
            }});
    }

    void Field(bool& value, const char* name) { VisitValue(name, &value); }
    void Field(int& value, const char* name) { VisitValue(name, &value); }
    void Field(float& value, const char* name) { VisitValue(name, &value); }
    void Field(double& value, const char* name) { VisitValue(name, &value); }
    void Field(std::string& value, const char* name) { VisitValue(name, &value); }
    void Field(std::vector<std::string>& value, const char* name) { VisitValue(name, &value); }

protected:
    virtual void VisitRef(const RefField&) {}
    virtual void VisitRefList(const RefListField&) {}
    virtual void VisitValue(const char* /*name*/, ValueField /*value*/) {}
};

}  // namespace eng
