#pragma once
// Where the localization files come from: the tables delivered with the app (a folder on the
// desktop, FileTableSource) or texts held in memory (MemoryTableSource, for tests and tools).
// A source only reads; TableFileFormat parses what it gives.

#include <optional>
#include <string>

namespace eng {

class TableSource {
public:
    virtual ~TableSource() = default;
    // The text of the file `name` ("localization.json", "ui_text.cs.json"), or none with `error`
    // saying why.
    virtual std::optional<std::string> Read(const std::string& name, std::string& error) = 0;
};

}  // namespace eng
