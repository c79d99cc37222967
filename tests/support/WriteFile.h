#pragma once
// A test's input file, written whole (replacing what was there); a file that cannot be written
// fails the test.

#include <filesystem>
#include <string>

namespace test {

void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace test
