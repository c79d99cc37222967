#include "engine/core/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace eng {

namespace {
struct Names {
    std::string qualified;
    std::string simple;
};

std::string Demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

// Drops the namespace qualification of the outermost name, keeping template arguments whole.
std::string StripNamespaces(const std::string& qualified) {
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < qualified.size(); ++i) {
        char c = qualified[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') start = i + 2;
    }
    return qualified.substr(start);
}

const Names& Lookup(const std::type_info& type) {
    // Type names may be asked for from worker threads (log texts built off the main thread).
    static std::mutex mutex;
    static std::unordered_map<std::type_index, std::unique_ptr<Names>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[std::type_index(type)];
    if (!slot) {
        auto qualified = Demangle(type.name());
        slot = std::make_unique<Names>(Names{qualified, StripNamespaces(qualified)});
    }
    return *slot;
}
}  // namespace

const std::string& SimpleTypeName(const std::type_info& type) { return Lookup(type).simple; }
const std::string& QualifiedTypeName(const std::type_info& type) { return Lookup(type).qualified; }

}  // namespace eng
