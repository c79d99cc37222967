#pragma once
// Simple (unqualified) class names from run-time type information, as the app prints them in its
// log lines ("QRManager", "Page"). Names are demangled once per type and cached.

#include <string>
#include <typeindex>
#include <typeinfo>

namespace eng {

// "Kit::UI::Page" -> "Page"; template arguments are kept ("Pool<int>").
const std::string& SimpleTypeName(const std::type_info& type);
// The fully qualified demangled name ("Kit::UI::Page").
const std::string& QualifiedTypeName(const std::type_info& type);

template <class T>
const std::string& TypeName() {
    return SimpleTypeName(typeid(T));
}

// The exact run-time type of an object, with its simple name, as used for registry keys.
struct TypeKey {
    std::type_index index;
    const std::string* name;

    template <class T>
    static TypeKey Of() {
        return {std::type_index(typeid(T)), &SimpleTypeName(typeid(T))};
    }
    static TypeKey OfType(const std::type_info& type) { return {std::type_index(type), &SimpleTypeName(type)}; }
    const std::string& Name() const { return *name; }
    bool operator==(const TypeKey& other) const { return index == other.index; }
};

}  // namespace eng

template <>
struct std::hash<eng::TypeKey> {
    size_t operator()(const eng::TypeKey& key) const noexcept { return std::hash<std::type_index>()(key.index); }
};
