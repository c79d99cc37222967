/*
 * Checks bundles, which are POSIX ustar archives, from both ends: what the writer produces must
 * read back byte for byte, and what the reader cannot vouch for must be refused with a reason. One
 * sample archive with a known block layout serves most tests, and the damaged ones are made from
 * it by cutting it or by patching a header field. An archive packed by the tar program shows that
 * the reader is not tied to its own writer. The digests that the writer reports rest on the hash
 * function, which is tested here against known values.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "engine/content/BundleArchive.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/Sha256.h"
#include "host/common/ChildProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WriteFile.h"

namespace {

namespace fs = std::filesystem;

using hostcommon::ReadTextFile;

using test::WriteFile;

// Returns an empty string after a failed read, having already recorded the failure. ASSERT macros
// cannot be used here because the function returns a value.
std::string EntryText(const eng::BundleArchive& archive, const std::string& name) {
    std::string error;
    auto bytes = archive.Read(name, error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or("");
}

// At 216 characters the name does not fit the 100 bytes of the ustar name field. It has to be
// split at the slash into a prefix of 120 and a name of 95 characters.
const std::string kLongName = std::string(120, 'a') + "/" + std::string(90, 'b') + ".json";

// The order and sizes of the entries matter to the damage cases. Each header takes 512 bytes and
// contents are padded to 512, so the headers lie at 0, 1024, 1536 and 2560; the empty entry has no
// data block. block.bin fills its block exactly and needs no padding.
fs::path WriteSample(const fs::path& path) {
    eng::BundleWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Begin(path, error)) << error;
    EXPECT_TRUE(writer.AddBytes("ar/root.json", R"({"ImageTargets":[]})", error)) << error;
    EXPECT_TRUE(writer.AddBytes("empty.txt", "", error)) << error;
    EXPECT_TRUE(writer.AddBytes("block.bin", std::string(512, 'x'), error)) << error;
    EXPECT_TRUE(writer.AddBytes(kLongName, "long", error)) << error;
    EXPECT_TRUE(writer.Finish(error)) << error;
    return path;
}

TEST(BundleArchiveTest, ReadsWhatTheWriterWroteByOffset) {
    museum_test::ScratchDir dir;
    fs::path path = WriteSample(dir / "a.bundle");
    std::string error;
    auto archive = eng::BundleArchive::Open(path, error);
    ASSERT_TRUE(archive) << error;
    ASSERT_EQ(archive->Entries().size(), 4u);
    EXPECT_EQ(EntryText(*archive, "ar/root.json"), R"({"ImageTargets":[]})");
    EXPECT_EQ(EntryText(*archive, "empty.txt"), "");
    EXPECT_EQ(EntryText(*archive, "block.bin"), std::string(512, 'x'));
    EXPECT_EQ(EntryText(*archive, kLongName), "long");
    // The first entry's data follows its own header directly, so its offset is 512.
    EXPECT_EQ(archive->Find("ar/root.json")->offset, 512u);

    const eng::BundleEntry& entry = *archive->Find("block.bin");
    std::array<std::uint8_t, 4> piece{};
    // 508 plus 4 ends exactly at the entry's 512 bytes. Reads are bounded by the entry and not by
    // the file, though more data follows.
    EXPECT_TRUE(archive->Read(entry, 508, piece));
    EXPECT_FALSE(archive->Read(entry, 509, piece));  // one byte past the entry
    // The last argument limits the size, and an entry one byte larger is refused whole and not cut
    // short.
    EXPECT_FALSE(archive->Read("block.bin", error, 511));
    EXPECT_NE(error.find("more than 511"), std::string::npos);
    EXPECT_FALSE(archive->Read("missing.json", error));
    EXPECT_NE(error.find("no entry"), std::string::npos);
}

TEST(BundleArchiveTest, TheSameEntriesGiveTheSameBytes) {
    museum_test::ScratchDir dir;
    eng::BundleWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Begin(dir / "x.bundle", error));
    ASSERT_TRUE(writer.AddBytes("a.txt", "hello", error));
    ASSERT_TRUE(writer.Finish(error));
    // The two samples differ in file name and time of writing, so neither may find its way into
    // the bytes.
    std::string first = ReadTextFile(WriteSample(dir / "1.bundle"));
    std::string second = ReadTextFile(WriteSample(dir / "2.bundle"));
    EXPECT_EQ(first, second);
    // The writer's digest and size must describe the finished file, including the end blocks
    // written by Finish.
    EXPECT_EQ(eng::Sha256::Hex(ReadTextFile(dir / "x.bundle")), writer.Sha256Hex());
    EXPECT_EQ(ReadTextFile(dir / "x.bundle").size(), writer.Size());
}

TEST(BundleArchiveTest, ReadsAnArchiveMadeByTar) {
    museum_test::ScratchDir dir;
    fs::create_directories(dir / "src/ar");
    WriteFile(dir / "src/ar/root.json", "{}");
    WriteFile(dir / "src/notes.txt", std::string(1000, 'n'));
    // The link lies beside the src folder, so the first archive does not contain it and the second
    // contains nothing else. Only the link itself is packed, not what it points to.
    fs::create_symlink("/etc/passwd", dir / "linked");
    // The names come under "./".
    auto packed = test::RunProgram(
        "tar", {"--format=ustar", "-C", (dir / "src").string(), "-cf", (dir / "t.bundle").string(), "."}, 30);
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    std::string error;
    auto archive = eng::BundleArchive::Open(dir / "t.bundle", error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->Entries().size(), 2u);  // the folders "." and "ar" are no entries
    // The reader has to drop the leading "./" from tar's names, as a name that keeps it is not
    // accepted as an entry name.
    EXPECT_EQ(EntryText(*archive, "ar/root.json"), "{}");
    EXPECT_EQ(EntryText(*archive, "notes.txt"), std::string(1000, 'n'));

    auto withLink = test::RunProgram(
        "tar", {"--format=ustar", "-C", dir.path().string(), "-cf", (dir / "l.bundle").string(), "linked"}, 30);
    ASSERT_EQ(withLink.exitCode, 0) << withLink.output;
    EXPECT_FALSE(eng::BundleArchive::Open(dir / "l.bundle", error));
    EXPECT_NE(error.find("bundles hold files only"), std::string::npos) << error;
}

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(eng::Sha256::Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(eng::Sha256::Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    museum_test::ScratchDir dir;
    std::string error;
    WriteFile(dir / "f", "abc");
    EXPECT_EQ(eng::Sha256::FileHex(dir / "f", error), eng::Sha256::Hex("abc"));
    // A file that cannot be read gives no digest, which differs from the valid digest of an empty
    // file.
    EXPECT_FALSE(eng::Sha256::FileHex(dir / "missing", error));
}

// Changes one field of the header at `header` and fixes its checksum again.
std::string WithHeader(std::string bytes, std::size_t field, const std::string& value, bool fixChecksum = true,
                       std::size_t header = 0) {
    // The value overwrites as many bytes as it has, so the archive keeps its length and the later
    // offsets stay right.
    bytes.replace(header + field, value.size(), value);
    if (fixChecksum) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < 512; ++i) {
            // The ustar checksum adds up all 512 header bytes with its own 8 bytes, 148 to 155,
            // taken as spaces. Leaving that out would make the sum depend on the old checksum.
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(bytes[header + i]);
        }
        char digits[8];
        // The largest possible sum is 512 × 255 = 130560, which is 377000 in octal, so six digits
        // always suffice.
        std::snprintf(digits, sizeof digits, "%06o", sum);
        bytes.replace(header + 148, 7, std::string(digits, 6) + '\0');
    }
    return bytes;
}

TEST(BundleArchiveTest, RefusesDamagedOrHostileArchives) {
    museum_test::ScratchDir dir;
    const std::string good = ReadTextFile(WriteSample(dir / "good.bundle"));
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The fields patched are the name at 0, the size at 124, the type at 156 and the format mark
    // at 257. Names with a closing NUL are built with an explicit length, since a plain literal
    // would stop before the NUL and the tail of the old name would remain. The last case renames
    // the third entry, whose header is at 1536. The checksum is put right in all patched cases but
    // one, so that the intended check is reached.
    const Case cases[] = {
        {"cut inside an entry", good.substr(0, 2048), "reaches past the end"},
        {"no end block", good.substr(0, good.size() - 1024), "end-of-archive"},
        {"not whole blocks", good.substr(0, good.size() - 100), "512-byte blocks"},
        {"empty file", "", "end-of-archive"},
        {"wrong checksum", WithHeader(good, 0, "ar/root.jsoN", false), "wrong checksum"},
        {"not ustar", WithHeader(good, 257, "gnutar"), "not a POSIX ustar header"},
        {"escapes the folder", WithHeader(good, 0, std::string("../etc.json\0", 12)), "not a safe relative path"},
        {"absolute name", WithHeader(good, 0, std::string("/etc/passwd\0", 12)), "not a safe relative path"},
        {"symbolic link", WithHeader(good, 156, "2"), "bundles hold files only"},
        {"size past the end", WithHeader(good, 124, "77777777777"), "reaches past the end"},
        {"size not octal", WithHeader(good, 124, "0000000009x"), "no valid size"},
        {"the same name twice", WithHeader(good, 0, std::string("ar/root.json\0", 13), true, 1536), "is there twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = dir / "bad.bundle";
        WriteFile(path, c.bytes);
        std::string error;
        // Opening must fail as a whole: no partly readable archive is returned, even when earlier
        // entries are intact.
        EXPECT_EQ(eng::BundleArchive::Open(path, error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A name is judged part by part between slashes. Empty parts, "." and ".." are refused, which
// rules out leading, trailing and double slashes, and so are backslashes and control characters.
// Spaces are allowed.
TEST(BundleArchiveTest, EntryNames) {
    for (const char* name : {"a", "ar/root.json", "N CZ/audio 1.wav"}) EXPECT_TRUE(eng::BundleArchive::IsSafeEntryName(name)) << name;
    for (const char* name : {"", "/a", "a/", "a//b", "./a", "a/../b", "..", "a\\b", "a\tb"})
        EXPECT_FALSE(eng::BundleArchive::IsSafeEntryName(name)) << name;
}

}  // namespace
