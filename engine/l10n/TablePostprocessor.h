#pragma once
// A hook the string database calls for every table it has loaded, before anyone uses the table:
// the place to patch delivered texts (for example with texts fetched from a server).

namespace eng {

class StringTable;

class ITablePostprocessor {
public:
    virtual ~ITablePostprocessor() = default;
    virtual void PostprocessTable(StringTable& table) = 0;
};

}  // namespace eng
