/*
 * Loads one file of the folder whole, as unconverted bytes, and turns each failure it detects into
 * a text in error.
 */
#include "engine/l10n/FileTableSource.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/l10n/TableFileFormat.h"

namespace eng {

std::optional<std::string> FileTableSource::Read(const std::string& name, std::string& error) {
    // Has to come before the join: an absolute name would replace folder in folder / name.
    if (!TableFileFormat::IsValidFileName(name)) {
        error = "not a plain file name: \"" + name + "\"";
        return std::nullopt;
    }
    auto path = folder / name;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read " + path.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (size > TableFileFormat::kMaxFileBytes) {
        error = path.string() + " is larger than " + std::to_string(TableFileFormat::kMaxFileBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file yields an empty string: inserting no characters sets the fail state of text,
    // not of in.
    text << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return text.str();
}

}  // namespace eng
