// A content built from its database record: the picture's extension dropped, the default
// background, the tables of its clip and texts, and the bare content of an id.

#include "app/qr/QRContent.h"

#include <gtest/gtest.h>

namespace {

using QRHarbor::QRContent;

// Record fills a database row with fixed keys and leaves the type, picture and background to the
// caller, so a test varies just the field it checks. The row goes through QRContent's constructor,
// and the expectations read the resulting fields. The last test uses the constructor that takes a
// plain string, where there is no row to read.
DB_QRContent Record(std::optional<std::string> type, std::string imageId = "", std::string background = "") {
    DB_QRContent r;
    r.Id = "https://brodec.example/exhibits/A12/";
    r.ContentType = std::move(type);
    r.Title = "t_key";
    r.Text = "x_key";
    r.ImageId = std::move(imageId);
    r.BackgroundImageId = std::move(background);
    r.AudioId = "a_key";
    r.WebLink = "https://brodec.example/";
    r.FaceFilter = std::nullopt;
    return r;
}

TEST(QRContentTest, IsBuiltFromItsRecord) {
    QRContent c(Record("audio", "", ""));
    EXPECT_EQ(c.id, "https://brodec.example/exhibits/A12/");
    // The address ends in a slash, yet the short id is A12 and not an empty last segment, while id
    // keeps the whole address.
    EXPECT_EQ(c.clearID(), "A12");
    EXPECT_EQ(c.contentType, QRContentType::Audio);
    EXPECT_EQ(c.audioClip, (eng::LocalizedAssetReference{"Audio", "a_key"}));
    EXPECT_EQ(c.title, eng::LocalizedString("CloudLocalization", "t_key"));
    EXPECT_EQ(c.textContent, eng::LocalizedString("CloudLocalization", "x_key"));
    EXPECT_EQ(c.backgroundImageReference, "background_old_paper_texture.jpg");
    EXPECT_EQ(c.webLink, "https://brodec.example/");
    EXPECT_EQ(c.faceFilter, "") << "a null face filter";
    EXPECT_EQ(c.preferenceType, PreferenceType::Premium);
    EXPECT_TRUE(c.knownType);
    EXPECT_EQ(QRContent(Record("document", "", "paper.jpg")).backgroundImageReference, "paper.jpg");
}

TEST(QRContentTest, APicturesExtensionIsDropped) {
    // The cut is at the last dot, so a.b.jpeg keeps a.b. A name without a dot stays whole, and
    // trailing. loses just the dot.
    for (auto [image, reference] : {std::pair{"doc_charter.png", "doc_charter"}, {"a.b.jpeg", "a.b"},
                                    {"noextension", "noextension"}, {"trailing.", "trailing"}, {"", ""}})
        EXPECT_EQ(QRContent(Record("document", image)).imageReference, reference) << image;
}

TEST(QRContentTest, AnUnknownTypeIsMarkedAndAMissingOneIsAWebPage) {
    QRContent unknown(Record("hologram"));
    EXPECT_FALSE(unknown.knownType);
    EXPECT_EQ(unknown.typeText, "hologram");
    // An unknown type falls back to the same EmbedWeb as a missing one, so knownType is what tells
    // the two apart.
    EXPECT_EQ(unknown.contentType, QRContentType::EmbedWeb);
    QRContent missing(Record(std::nullopt));
    EXPECT_TRUE(missing.knownType);
    EXPECT_EQ(missing.contentType, QRContentType::EmbedWeb);
    EXPECT_FALSE(QRContent(Record("Audio")).knownType) << "types compare exactly";
}

TEST(QRContentTest, ABareContentHasOnlyItsId) {
    QRContent bare("https://brodec.example/x/B7");
    EXPECT_EQ(bare.clearID(), "B7");
    EXPECT_TRUE(bare.title.IsEmpty());
    EXPECT_TRUE(bare.audioClip.IsEmpty());
    EXPECT_TRUE(bare.webLink.empty());
}

}  // namespace
