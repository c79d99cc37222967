// Bundles made by `tar --format=ustar`, read by offset, and the kinds of damage that refuse one.

#include "engine/content/BundleArchive.h"
#include "engine/content/Sha256.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Packs `names` (default: everything) below `dir` with the system's tar.
fs::path Pack(const museum_test::ScratchDir& scratch, const std::string& dir, const std::string& out,
              const std::string& names = ".") {
    std::string command = "tar --format=ustar -cf '" + (scratch / out).string() + "' -C '" + (scratch / dir).string() +
                          "' " + names + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return scratch / out;
}

// Rewrites the name of the header at `offset` and its checksum, as a hostile packer would.
void SetName(std::string& tar, std::size_t offset, const std::string& name) {
    std::fill(tar.begin() + static_cast<long>(offset), tar.begin() + static_cast<long>(offset) + 100, '\0');
    tar.replace(offset, name.size(), name);
    std::fill(tar.begin() + static_cast<long>(offset) + 148, tar.begin() + static_cast<long>(offset) + 156, ' ');
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[offset + i]);
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum);
    tar.replace(offset + 148, 7, std::string(field, 6) + '\0');
}

class BundleArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.Write("src/ar/root.json", R"({"targets":[]})");
        binary.assign(70000, '\0');
        for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
        scratch.Write("src/audio/N CZ.wav", binary);
        longName = std::string(60, 'd') + "/" + std::string(60, 'e') + "/clip.mp4";  // needs the ustar prefix
        scratch.Write("src/" + longName, "mp4 bytes");
        tarFile = Pack(scratch, "src", "good.bundle");
    }
    std::optional<eng::BundleArchive> OpenBytes(const std::string& bytes, std::string& error) {
        return eng::BundleArchive::Open(scratch.Write("test.bundle", bytes), error);
    }

    museum_test::ScratchDir scratch;
    std::string binary;
    std::string longName;
    fs::path tarFile;
};

TEST_F(BundleArchiveTest, ReadsEntriesInPlace) {
    std::string error;
    auto bundle = eng::BundleArchive::Open(tarFile, error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->Names(), (std::vector<std::string>{"ar/root.json", "audio/N CZ.wav", longName}));
    auto bytes = bundle->Read("audio/N CZ.wav", error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(*bytes, binary);
    EXPECT_EQ(bundle->Read(longName, error).value_or(error), "mp4 bytes");
    const auto* entry = bundle->Find("ar/root.json");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->offset % 512, 0u);
    EXPECT_EQ(ReadAll(tarFile).substr(entry->offset, entry->size), R"({"targets":[]})");
    EXPECT_FALSE(bundle->Read("ar/missing.json", error));
    EXPECT_NE(error.find("no entry"), std::string::npos);
}

TEST_F(BundleArchiveTest, DamageRefusesTheBundle) {
    // Two small files: headers at 0 and 1024, each followed by one data block.
    scratch.Write("two/a.txt", "first");
    scratch.Write("two/b.txt", "second");
    const std::string good = ReadAll(Pack(scratch, "two", "two.bundle", "a.txt b.txt"));
    std::string error;
    ASSERT_TRUE(OpenBytes(good, error)) << error;
    std::string badSum = good;
    badSum[10] ^= 0x01;
    std::string climbing = good;
    SetName(climbing, 0, "../../etc/passwd");
    std::string absolute = good;
    SetName(absolute, 0, "/etc/passwd");
    std::string twice = good;
    SetName(twice, 1024, "a.txt");
    std::string huge = good;
    huge.replace(124, 11, "77777777777");  // a size far past the end (the checksum is fixed below)
    SetName(huge, 0, "a.txt");

    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "without its end marker"},
        {"cut in an entry", good.substr(0, 514), "past the end"},
        {"no end marker", good.substr(0, 2048), "without its end marker"},
        {"listed twice", twice, "listed twice"},
        {"size past the end", huge, "past the end"},
        {"checksum", badSum, "checksum"},
        {"not tar", std::string(2048, 'x'), "checksum"},
        {"climbs out", climbing, "not a relative path"},
        {"absolute", absolute, "not a relative path"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(OpenBytes(c.bytes, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(BundleArchiveTest, LinksAreRefused) {
    scratch.Write("linked/real.txt", "x");
    fs::create_symlink("/etc/passwd", scratch / "linked/link");
    std::string error;
    EXPECT_FALSE(eng::BundleArchive::Open(Pack(scratch, "linked", "links.bundle"), error));
    EXPECT_NE(error.find("of a kind bundles do not hold"), std::string::npos) << error;
}

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(eng::Sha256::Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(eng::Sha256::Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    museum_test::ScratchDir scratch;
    std::string error;
    EXPECT_EQ(eng::Sha256::FileHex(scratch.Write("f", "abc"), error), eng::Sha256::Hex("abc"));
    EXPECT_FALSE(eng::Sha256::FileHex(scratch / "missing", error));
}

}  // namespace
