/*
 * Writes in binary mode and flushes before checking, so buffered write errors surface as a
 * non-fatal failure.
 */
#include "tests/support/WriteFile.h"

#include <gtest/gtest.h>

#include <fstream>

namespace test {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace test
