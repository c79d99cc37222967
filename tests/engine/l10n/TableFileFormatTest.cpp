/*
 * Feeds JSON text straight to the settings, string table and asset table parsers, without touching
 * the disk. Good input is checked field by field; bad input must give an empty result and an error
 * containing a given fragment, so rewording a parser message can break these tests. The last test
 * covers the name patterns for locale codes and file names.
 */
#include "engine/l10n/TableFileFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using eng::TableFileFormat;

TEST(TableFileFormat, ReadsSettingsInTheirOrder) {
    std::string error;
    auto settings = TableFileFormat::ParseSettings(R"({"format":1,
        "locales":[{"code":"en","name":"English"},{"code":"cs","name":"Čeština"}],
        "startupLocale":"cs",
        "stringTables":[{"collection":"UI Text","file":"ui_text"},{"collection":"CloudLocalization","file":"cloud"}],
        "assetTables":[{"collection":"Audio","file":"audio"}]})",
                                                   error);
    // Stops the test here on failure, since the following lines dereference the result; the
    // parser's reason is printed with it.
    ASSERT_TRUE(settings) << error;
    ASSERT_EQ(settings->locales.size(), 2u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(settings->locales[0], (eng::Locale{"en", "English"}));
    EXPECT_EQ(settings->locales[1].displayName, "Čeština");
    EXPECT_EQ(settings->startupLocale, "cs");
    // Stem lookups return a pointer, null for an unknown collection, so this one is checked before
    // it is dereferenced.
    ASSERT_NE(settings->StringTableStem("CloudLocalization"), nullptr);
    EXPECT_EQ(*settings->StringTableStem("CloudLocalization"), "cloud");
    EXPECT_EQ(settings->StringTableStem("Missing"), nullptr);
    EXPECT_EQ(*settings->AssetTableStem("Audio"), "audio");
}

TEST(TableFileFormat, RefusesBadSettingsWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Each row is meant to break one rule, with the rest of the text valid enough to reach that
    // check. Empty text fails as JSON, while "[]" parses and fails only for not being an object. A
    // missing "format" gives the same reason as a wrong one, and a startupLocale has to be among
    // the listed locales.
    std::vector<Case> cases = {
        {"", "not valid JSON"},
        {"[]", "not a JSON object"},
        {R"({"format":1,"locales":[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]})", "nested deeper than 16 levels"},
        {R"({"locales":[{"code":"cs","name":"C"}]})", "\"format\" must be 1"},
        {R"({"format":2,"locales":[{"code":"cs","name":"C"}]})", "\"format\" must be 1"},
        {R"({"format":1,"locales":[]})", "\"locales\" must be an array"},
        {R"({"format":1,"locales":[{"code":"c","name":"C"}]})", "no valid \"code\""},
        {R"({"format":1,"locales":[{"code":"cs'}","name":"C"}]})", "no valid \"code\""},
        {R"({"format":1,"locales":[{"code":"cs"}]})", "no valid \"name\""},
        {R"({"format":1,"locales":[{"code":"cs","name":"C"},{"code":"cs","name":"D"}]})", "listed twice"},
        {R"({"format":1,"locales":[{"code":"cs","name":"C"}],"startupLocale":"de"})", "startupLocale"},
        {R"({"format":1,"locales":[{"code":"cs","name":"C"}],"stringTables":[{"collection":"A/B","file":"a"}]})",
         "no valid \"collection\""},
        {R"({"format":1,"locales":[{"code":"cs","name":"C"}],"stringTables":[{"collection":"A","file":"../a"}]})",
         "no valid \"file\""},
        {R"({"format":1,"locales":[{"code":"cs","name":"C"}],"assetTables":[{"collection":"A","file":"a"},{"collection":"A","file":"b"}]})",
         "listed twice"},
    };
    for (auto& c : cases) {
        // A fresh string per case, so a reason left by an earlier row cannot satisfy the search
        // below.
        std::string error;
        EXPECT_FALSE(TableFileFormat::ParseSettings(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(TableFileFormat, ReadsAStringTableInFileOrder) {
    std::string error;
    // The keys are deliberately out of alphabetical order (b, a, c), so a parser that sorted them
    // would fail the check on the first entry. The collection and locale arguments state what the
    // text has to declare about itself.
    auto table = TableFileFormat::ParseStringTable(
        R"({"format":1,"collection":"UI Text","locale":"cs","entries":[
            {"key":"b","value":"Bé"},{"key":"a","value":"{global.QRs}","smart":true},{"key":"c","value":""}]})",
        "UI Text", "cs", error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->Name(), "UI Text_cs");
    ASSERT_EQ(table->Count(), 3u);
    EXPECT_EQ(table->Entries()[0]->key, "b");
    EXPECT_EQ(table->Find("b")->value, "Bé");
    EXPECT_TRUE(table->Find("a")->isSmart);
    // "smart" may be left out and then counts as false.
    EXPECT_FALSE(table->Find("b")->isSmart);
    // An empty value is accepted, unlike an empty key.
    EXPECT_EQ(table->Find("c")->value, "");
}

TEST(TableFileFormat, RefusesBadStringTablesWithAReason) {
    // Ends right after "entries":, so a row using it must supply the value and also the brace that
    // closes the outer object.
    const std::string head = R"({"format":1,"collection":"T","locale":"cs","entries":)";
    struct Case {
        std::string text;
        const char* reason;
    };
    // The long rows go just past a limit: a 257-byte key and a value of 65537 bytes are refused.
    // The lone \xff byte is not valid UTF-8, so the text already fails as JSON. The oversized row
    // is nothing but spaces, which would not parse either; expecting "larger than" pins that size
    // is reported ahead of syntax.
    std::vector<Case> cases = {
        {R"({"format":1,"collection":"Other","locale":"cs","entries":[]})", "not the table \"T\""},
        {R"({"format":1,"collection":"T","locale":"en","entries":[]})", "not the locale \"cs\""},
        {head + "{}}", "\"entries\" must be an array"},
        {head + R"([{"value":"x"}]})", "no valid \"key\""},
        {head + R"([{"key":"","value":"x"}]})", "no valid \"key\""},
        {head + "[{\"key\":\"" + std::string(257, 'k') + "\",\"value\":\"x\"}]}", "no valid \"key\""},
        {head + R"([{"key":"k","value":3}]})", "no valid \"value\""},
        {head + "[{\"key\":\"k\",\"value\":\"" + std::string(64 * 1024 + 1, 'v') + "\"}]}", "no valid \"value\""},
        {head + R"([{"key":"k","value":"x","smart":"yes"}]})", "\"smart\""},
        {head + R"([{"key":"k","value":"x"},{"key":"k","value":"y"}]})", "appears twice"},
        {head + "[{\"key\":\"k\",\"value\":\"\xff\"}]}", "not valid JSON"},
        {std::string(TableFileFormat::kMaxFileBytes + 1, ' '), "larger than"},
    };
    for (auto& c : cases) {
        std::string error;
        // Only the first 120 characters are printed, because some rows are very large.
        EXPECT_FALSE(TableFileFormat::ParseStringTable(c.text, "T", "cs", error)) << c.text.substr(0, 120);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text.substr(0, 120) << " -> " << error;
    }
}

TEST(TableFileFormat, ReadsAnAssetTable) {
    std::string error;
    auto table = TableFileFormat::ParseAssetTable(
        R"({"format":1,"collection":"Audio","entries":[{"key":"ghost","keyName":"Ghost Story"}]})", "Audio", error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->KeyName("ghost"), "Ghost Story");
    EXPECT_EQ(table->KeyName("other"), std::nullopt);
    // Unlike the optional "smart" flag of string tables, "keyName" is required in an asset entry.
    EXPECT_FALSE(TableFileFormat::ParseAssetTable(
        R"({"format":1,"collection":"Audio","entries":[{"key":"ghost"}]})", "Audio", error));
    EXPECT_NE(error.find("keyName"), std::string::npos);
}

TEST(TableFileFormat, NamePatterns) {
    for (auto code : {"cs", "en", "pt-BR", "zh-Hant", "ces"}) EXPECT_TRUE(TableFileFormat::IsValidLocaleCode(code)) << code;
    // These fail on length (one letter, or seven), an empty or overlong subtag, an underscore as
    // separator, a quote, and a leading digit.
    for (auto code : {"", "c", "english", "cs-", "cs_CZ", "cs'", "en-US-toolongsubtag", "1a"})
        EXPECT_FALSE(TableFileFormat::IsValidLocaleCode(code)) << code;
    EXPECT_TRUE(TableFileFormat::IsValidFileName("ui_text.cs.json"));
    // Separators of both kinds and a leading dot are refused, so an accepted name cannot climb out
    // of its directory.
    for (auto name : {"", ".hidden", "../x.json", "a/b.json", "a\\b"}) EXPECT_FALSE(TableFileFormat::IsValidFileName(name)) << name;
}

}  // namespace
