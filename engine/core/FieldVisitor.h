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

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeName.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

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

using ValueField = std::variant<bool*, int*, float*, double*, std::string*, std::vector<std::string>*,
                                std::vector<float>*, std::vector<int>*, Vector2*, Vector3*, Vector4*,
                                Quaternion*, Color*>;

// Names of an enumeration's values for descriptions and logs; specialise for an enum to allow
// its values by name (`{"Discard", 1}`); without it, values are read as numbers.
template <class E>
struct EnumNames {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> none;
        return none;
    }
};

// An enumeration field, read and written as its underlying int.
struct EnumField {
    const char* name;
    void* field;
    int (*get)(void* field);
    void (*set)(void* field, int value);
    const std::vector<std::pair<std::string, int>>* names;
};

// A shared object held by a field: a data asset, an object template, a texture, a clip.
struct SharedField {
    const char* name;
    TypeKey type;  // the declared type of the pointer
    const std::type_info* declared;
    void* field;
    // Stores `value` when it is of exactly the declared type; else stores null and returns false.
    bool (*assign)(void* field, const std::shared_ptr<void>& value, const std::type_info& valueType);
};

struct SharedListField {
    const char* name;
    TypeKey elementType;
    const std::type_info* declared;
    void* field;
    void (*clear)(void* field);
    bool (*append)(void* field, const std::shared_ptr<void>& value, const std::type_info& valueType);
};

class FieldVisitor;

// A plain record nested in a field (a struct with its own VisitFields), or a list of them.
struct RecordField {
    const char* name;
    void* field;
    void (*visit)(void* field, FieldVisitor& visitor);
};

struct RecordListField {
    const char* name;
    void* field;
    void (*clear)(void* field);
    // Appends a default record and lets `visitor` fill it.
    void (*appendAndVisit)(void* field, FieldVisitor& visitor);
};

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

    template <class T>
    void Field(std::shared_ptr<T>& pointer, const char* name) {
        VisitShared(SharedField{name, TypeKey::Of<T>(), &typeid(T), &pointer,
                                [](void* f, const std::shared_ptr<void>& value, const std::type_info& type) {
                                    auto& p = *static_cast<std::shared_ptr<T>*>(f);
                                    bool ok = !value || type == typeid(T);
                                    p = ok ? std::static_pointer_cast<T>(value) : nullptr;
                                    return ok;
                                }});
    }
    template <class T>
    void Field(std::vector<std::shared_ptr<T>>& list, const char* name) {
        VisitSharedList(SharedListField{
            name, TypeKey::Of<T>(), &typeid(T), &list,
            [](void* f) { static_cast<std::vector<std::shared_ptr<T>>*>(f)->clear(); },
            [](void* f, const std::shared_ptr<void>& value, const std::type_info& type) {
                bool ok = !value || type == typeid(T);
                static_cast<std::vector<std::shared_ptr<T>>*>(f)->push_back(ok ? std::static_pointer_cast<T>(value)
                                                                                  : nullptr);
                return ok;
            }});
    }

    template <class E>
        requires std::is_enum_v<E>
    void Field(E& value, const char* name) {
        VisitEnum(EnumField{name, &value, [](void* f) { return static_cast<int>(*static_cast<E*>(f)); },
                            [](void* f, int v) { *static_cast<E*>(f) = static_cast<E>(v); }, &EnumNames<E>::Values()});
    }

    template <class R>
    void Record(R& record, const char* name) {
        VisitRecord(RecordField{name, &record, [](void* f, FieldVisitor& v) { static_cast<R*>(f)->VisitFields(v); }});
    }
    template <class R>
    void Records(std::vector<R>& list, const char* name) {
        VisitRecordList(RecordListField{name, &list, [](void* f) { static_cast<std::vector<R>*>(f)->clear(); },
                                        [](void* f, FieldVisitor& v) {
                                            auto& l = *static_cast<std::vector<R>*>(f);
                                            l.emplace_back();
                                            l.back().VisitFields(v);
                                        }});
    }

    void Field(bool& value, const char* name) { VisitValue(name, &value); }
    void Field(int& value, const char* name) { VisitValue(name, &value); }
    void Field(float& value, const char* name) { VisitValue(name, &value); }
    void Field(double& value, const char* name) { VisitValue(name, &value); }
    void Field(std::string& value, const char* name) { VisitValue(name, &value); }
    void Field(std::vector<std::string>& value, const char* name) { VisitValue(name, &value); }
    void Field(std::vector<float>& value, const char* name) { VisitValue(name, &value); }
    void Field(std::vector<int>& value, const char* name) { VisitValue(name, &value); }
    void Field(Vector2& value, const char* name) { VisitValue(name, &value); }
    void Field(Vector3& value, const char* name) { VisitValue(name, &value); }
    void Field(Vector4& value, const char* name) { VisitValue(name, &value); }
    void Field(Quaternion& value, const char* name) { VisitValue(name, &value); }
    void Field(Color& value, const char* name) { VisitValue(name, &value); }

protected:
    virtual void VisitRef(const RefField&) {}
    virtual void VisitRefList(const RefListField&) {}
    virtual void VisitValue(const char* /*name*/, ValueField /*value*/) {}
    virtual void VisitEnum(const EnumField&) {}
    virtual void VisitShared(const SharedField&) {}
    virtual void VisitSharedList(const SharedListField&) {}
    virtual void VisitRecord(const RecordField&) {}
    virtual void VisitRecordList(const RecordListField&) {}
};

}  // namespace eng
