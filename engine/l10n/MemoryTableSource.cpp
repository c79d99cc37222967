/*
 * Serves table files from a map, counting failed reads as well, and reports an unknown name
 * through `error`.
 */
#include "engine/l10n/MemoryTableSource.h"

namespace eng {

std::optional<std::string> MemoryTableSource::Read(const std::string& name, std::string& error) {
    ++reads;
    auto it = files.find(name);
    if (it == files.end()) {
        error = "no file \"" + name + "\"";
        return std::nullopt;
    }
    return it->second;
}

}  // namespace eng
