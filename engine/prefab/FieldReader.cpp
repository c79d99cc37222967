/*
 * Fills an object's fields from a JSON description. The object's field visit calls one Visit
 * method per field; each takes its value by name, checks its kind, and writes it or adds a line to
 * the shared problem list. A missing field keeps its value without a complaint. Finish has to come
 * after the visit, because it reports the keys that no Visit method took. Records are read by
 * nested readers that share the context and the problem list.
 */
#include "engine/prefab/FieldReader.h"

#include <cmath>
#include <limits>

#include "engine/core/JsonReader.h"

namespace eng {

namespace {
using nlohmann::json;

// A number that a float holds: finite and within the float range.
bool ReadFloat(const json& v, float& out) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    // The range is tested on the double before the cast, because converting a value too large for
    // a float, such as 1e39, is undefined.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// The length must match exactly. On failure the elements before the bad one are already written,
// so callers pass a scratch array and copy it only on success.
bool ReadFloats(const json& v, float* out, size_t count) {
    if (!v.is_array() || v.size() != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!ReadFloat(v[i], out[i])) return false;
    return true;
}

// Accepts three or four numbers, or "#rrggbb" with an optional alpha pair. Alpha is 1 when left
// out. Numbers in a list are taken as they are, without a limit to 0..1.
bool ReadColor(const json& v, Color& out) {
    float c[4] = {0, 0, 0, 1};
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        if (!ReadFloats(v.size() == 3 ? json::array({v[0], v[1], v[2], 1.0}) : v, c, 4)) return false;
    } else if (v.is_string()) {
        auto s = v.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        // Each pair of digits gives one channel: "#ff8000" gives 255, 128 and 0, so 1, about 0.502
        // and 0. Seven characters run the loop three times and nine run it four times.
        for (size_t i = 0; 1 + i * 2 < s.size(); ++i) {
            auto byte = s.substr(1 + i * 2, 2);
            // Checked first because stoi throws on text without digits and would accept a sign, as
            // in "+f".
            if (byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            c[i] = static_cast<float>(std::stoi(byte, nullptr, 16)) / 255.0f;
        }
    } else {
        return false;
    }
    out = Color(c[0], c[1], c[2], c[3]);
    return true;
}

bool FitsInt(const json& v) {
    if (!v.is_number_integer()) return false;
    // The unsigned form is compared on its own, since a value above the signed 64-bit range would
    // turn negative if read as int64. A number written as 3.0 is not an integer here and is
    // refused earlier.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    auto i = v.get<std::int64_t>();
    return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
}
}  // namespace

FieldReader::FieldReader(const json& fieldsIn, const FieldReaderContext& contextIn, std::string whereIn,
                         std::vector<std::string>& problemsIn)
    : fields(fieldsIn), context(contextIn), where(std::move(whereIn)), problems(problemsIn) {}

const json* FieldReader::Take(const char* name) {
    if (!fields.is_object()) return nullptr;
    auto it = fields.find(name);
    if (it == fields.end()) return nullptr;
    // The name counts as used even if its value later proves bad, so one mistake is not also
    // reported as an unknown field.
    used.insert(name);
    return &*it;
}

void FieldReader::Problem(const char* name, const std::string& text) {
    problems.push_back(where + ", field \"" + name + "\": " + text);
}

void FieldReader::Finish() {
    if (!fields.is_object()) return;
    for (auto& [key, value] : fields.items())
        if (!used.count(key)) problems.push_back(where + " has no field \"" + key + "\"");
}

// Finds the object named by {"object": id} or {"component": id}. A null result has two meanings
// that `resolved` keeps apart: true for a JSON null, which clears a reference on purpose, and
// false for a failure, which has already been reported.
Object* FieldReader::ResolveLocal(const json& value, const char* name, bool& resolved) {
    resolved = true;
    if (value.is_null()) return nullptr;
    for (const char* kind : {"object", "component"}) {
        // The size test refuses an object with extra keys, even when one of them is valid.
        if (value.is_object() && value.size() == 1 && value.contains(kind) && value[kind].is_string()) {
            Object* found = context.findLocal ? context.findLocal(kind, value[kind].get<std::string>()) : nullptr;
            if (!found) Problem(name, std::string("no ") + kind + " \"" + value[kind].get<std::string>() + "\" here");
            resolved = found != nullptr;
            return found;
        }
    }
    Problem(name, "expected {\"object\": id} or {\"component\": id}");
    resolved = false;
    return nullptr;
}

void FieldReader::VisitRef(const RefField& field) {
    const json* v = Take(field.name);
    if (!v) return;
    bool resolved = false;
    Object* target = ResolveLocal(*v, field.name, resolved);
    if (!resolved) return;  // the field keeps its value
    Object* before = field.Read();
    field.Assign(target);
    // The field is read back after the assignment: null after a target that was not null means the
    // field did not accept its type. The former value is then restored.
    if (target && !field.Read()) {
        Problem(field.name, "the referenced object is not a " + field.type.Name());
        field.Assign(before);
    }
}

void FieldReader::VisitRefList(const RefListField& field) {
    const json* v = Take(field.name);
    if (!v) return;
    if (!v->is_array()) return Problem(field.name, "expected a list");
    // Clearing waits until the value is known to be a list, so a wrong kind leaves the old entries
    // alone.
    field.Clear();
    bool resolved = false;
    // An entry that fails to resolve is reported and still passed on as null.
    for (auto& item : *v) field.Append(ResolveLocal(item, field.name, resolved));
}

void FieldReader::VisitValue(const char* name, ValueField value) {
    const json* v = Take(name);
    if (!v) return;
    // The field's C++ type selects the branch at compile time. Each branch checks the whole value
    // before it writes the target, so a list with one bad entry leaves the old list untouched.
    bool ok = std::visit(
        [&](auto* target) -> bool {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>) {
                if (!v->is_boolean()) return false;
                *target = v->get<bool>();
            } else if constexpr (std::is_same_v<T, int>) {
                if (!FitsInt(*v)) return false;
                *target = v->get<int>();
            } else if constexpr (std::is_same_v<T, float>) {
                return ReadFloat(*v, *target);
            } else if constexpr (std::is_same_v<T, double>) {
                // Unlike a float field, a double takes any finite number.
                if (!v->is_number() || !std::isfinite(v->get<double>())) return false;
                *target = v->get<double>();
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (!v->is_string()) return false;
                *target = v->get<std::string>();
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                if (!v->is_array()) return false;
                T out;
                for (auto& e : *v) {
                    if (!e.is_string()) return false;
                    out.push_back(e.get<std::string>());
                }
                *target = std::move(out);
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                if (!v->is_array()) return false;
                T out;
                for (auto& e : *v) {
                    float f;
                    if (!ReadFloat(e, f)) return false;
                    out.push_back(f);
                }
                *target = std::move(out);
            } else if constexpr (std::is_same_v<T, std::vector<int>>) {
                if (!v->is_array()) return false;
                T out;
                for (auto& e : *v) {
                    if (!FitsInt(e)) return false;
                    out.push_back(e.get<int>());
                }
                *target = std::move(out);
            } else if constexpr (std::is_same_v<T, Vector2>) {
                float f[2];
                if (!ReadFloats(*v, f, 2)) return false;
                *target = Vector2(f[0], f[1]);
            } else if constexpr (std::is_same_v<T, Vector3>) {
                float f[3];
                if (!ReadFloats(*v, f, 3)) return false;
                *target = Vector3(f[0], f[1], f[2]);
            } else if constexpr (std::is_same_v<T, Vector4>) {
                float f[4];
                if (!ReadFloats(*v, f, 4)) return false;
                *target = Vector4(f[0], f[1], f[2], f[3]);
            } else if constexpr (std::is_same_v<T, Quaternion>) {
                float f[4];
                if (!ReadFloats(*v, f, 4)) return false;
                *target = Quaternion(f[0], f[1], f[2], f[3]);
            } else if constexpr (std::is_same_v<T, Color>) {
                return ReadColor(*v, *target);
            }
            return true;
        },
        value);
    if (!ok) Problem(name, "a value of the wrong kind: " + JsonText(*v));
}

void FieldReader::VisitEnum(const EnumField& field) {
    const json* v = Take(field.name);
    if (!v) return;
    // An integer is set directly, without being looked up among the names.
    if (FitsInt(*v)) return field.set(field.field, v->get<int>());
    if (v->is_string() && field.names)
        for (auto& [name, number] : *field.names)
            if (name == v->get<std::string>()) return field.set(field.field, number);
    Problem(field.name, "not a value of this enumeration: " + JsonText(*v));
}

// Asks the context for a shared value of the wanted type. JSON null resolves to an empty value.
// Only an empty result that comes with an error text counts as unresolved; an empty result without
// one passes as a null.
SharedValue FieldReader::ResolveShared(const json& value, const std::type_info& wanted, const char* name, bool& resolved) {
    resolved = true;
    if (value.is_null()) return {};
    std::string error;
    SharedValue found = context.findShared ? context.findShared(value, wanted, error) : SharedValue{};
    if (!found && !error.empty()) {
        Problem(name, error);
        resolved = false;
    }
    return found;
}

void FieldReader::VisitShared(const SharedField& field) {
    const json* v = Take(field.name);
    if (!v) return;
    bool resolved = false;
    SharedValue found = ResolveShared(*v, *field.declared, field.name, resolved);
    if (!resolved) return;  // the field keeps its value
    // The types must be identical; a value declared as a derived type does not match its base.
    if (found && *found.type != *field.declared)
        return Problem(field.name, "the referenced value is not a " + field.type.Name());
    field.assign(field.field, found.value, *found.type);
}

void FieldReader::VisitSharedList(const SharedListField& field) {
    const json* v = Take(field.name);
    if (!v) return;
    if (!v->is_array()) return Problem(field.name, "expected a list");
    field.clear(field.field);
    for (auto& item : *v) {
        bool resolved = false;
        SharedValue found = ResolveShared(item, *field.declared, field.name, resolved);
        if (!field.append(field.field, found.value, *found.type))
            Problem(field.name, "a listed value is not a " + field.elementType.Name());
    }
}

void FieldReader::VisitRecord(const RecordField& field) {
    const json* v = Take(field.name);
    if (!v) return;
    if (!v->is_object()) return Problem(field.name, "expected an object");
    // The path grows with each level: a field "size" in "card" is reported under "card.size".
    // Unknown keys inside the record are found by the inner Finish.
    FieldReader inner(*v, context, where + "." + field.name, problems);
    field.visit(field.field, inner);
    inner.Finish();
}

void FieldReader::VisitRecordList(const RecordListField& field) {
    const json* v = Take(field.name);
    if (!v) return;
    if (!v->is_array()) return Problem(field.name, "expected a list");
    field.clear(field.field);
    for (size_t i = 0; i < v->size(); ++i) {
        const json& item = (*v)[i];
        static const json empty = json::object();
        // An entry that is not an object is read as an empty one, so an element is still appended
        // for it and visited without values. The empty object is static so that it outlives the
        // reader. Paths carry the index, as in "card.items[2]".
        FieldReader inner(item.is_object() ? item : empty, context, where + "." + field.name + "[" + std::to_string(i) + "]",
                          problems);
        if (!item.is_object()) Problem(field.name, "list entries must be objects");
        field.appendAndVisit(field.field, inner);
        inner.Finish();
    }
}

}  // namespace eng
