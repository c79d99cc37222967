/*
 * Exercises eng::AtomicFile::Write on a real scratch directory, first with writes that succeed and
 * then with writes that must fail. Read and ModeOf look at the outcome through the file system
 * instead of asking the class under test. Both tests end by walking the whole tree and counting
 * regular files, so a stray temporary file at any depth changes the total.
 */
#include "engine/core/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "host/common/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps just the nine permission bits, so the result compares directly with a literal such as
// 0644. A file that cannot be examined gives 0, which matches no expected mode.
unsigned ModeOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

TEST(AtomicFileTest, WritesWholeFilesWithTheModeAskedForWhateverTheUmask) {
    hostcommon::ScratchDir dir("atomic-file-test");
    const mode_t old = ::umask(0077);  // a umask that would hide a shared file from others
    struct Case {
        const char* name;
        fs::perms mode;
        unsigned expected;
        eng::AtomicFile::Durability durability = eng::AtomicFile::Durability::Flushed;
    };
    const Case cases[] = {
        {"shared.json", eng::AtomicFile::kShared, 0644},
        {"keys/key.pem", eng::AtomicFile::kOwnerOnly, 0600},
        // A cache's file is not flushed, and is still replaced whole.
        {"cache/tile.png", eng::AtomicFile::kShared, 0644, eng::AtomicFile::Durability::NotFlushed},
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(eng::AtomicFile::Write(dir / c.name, "first", &error, c.mode, c.durability)) << error;
        // The second write meets an existing target, so each row covers replacement as well as
        // creation.
        ASSERT_TRUE(eng::AtomicFile::Write(dir / c.name, "second", &error, c.mode, c.durability)) << error;
        EXPECT_EQ(Read(dir / c.name), "second") << c.name;
        EXPECT_EQ(ModeOf(dir / c.name), c.expected) << c.name;
    }
    ::umask(old);
    // Nothing but the targets is left beside them.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 3);
}

TEST(AtomicFileTest, AFailedWriteSaysWhyAndLeavesWhatWasThere) {
    hostcommon::ScratchDir dir("atomic-file-test");
    dir.Write("taken/kept.txt", "kept");  // a folder where the file should go
    dir.Write("plain", "a file, not a folder");
    struct Case {
        const char* target;
        const char* why;
    };
    // The rows fail at different steps: a file cannot be renamed over a folder, and nothing can be
    // created beneath a plain file.
    const Case cases[] = {
        {"taken", "cannot rename into place"},
        {"plain/prefs.json", "cannot create"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(eng::AtomicFile::Write(dir / c.target, "new", &error)) << c.target;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.target << ": " << error;
    }
    EXPECT_EQ(Read(dir / "taken/kept.txt"), "kept");
    EXPECT_EQ(Read(dir / "plain"), "a file, not a folder");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 2);  // no temporary file left behind
}

}  // namespace
