// From a code's text to a content of the database: the list and its faults, the five matching
// steps, the own-site test, web contents and their links, the modules' registry and the unlock
// and face-filter modules, and bad code texts.

#include "app/qr/QRContentManager.h"

#include <gtest/gtest.h>

#include "app/data/LocalizationPatcher.h"
#include "app/qr/FaceFilterOpenModule.h"
#include "app/qr/UnlockPreferenceModule.h"
#include "app/startup/PreferencesManager.h"
#include "tests/app/qr/QRContentFixture.h"

namespace qr_test {
namespace {

using QRHarbor::QRContent;

// Drives the QR content manager with code texts and checks which content becomes current, what is
// logged and which links reach the fake opener. Each test starts with the content list already
// downloaded and two modules registered, unlock and face filter, except the last one, which
// selects before the list has come. Most tests pass a text to SelectText and then read the current
// content, the recorded selection events, the opened links and the log. That log also holds the
// lines written while the list loaded, so a test that expects no errors must clear it first.
class QRContentManagerTest : public QRContentFixture {
protected:
    void SetUp() override {
        QRContentFixture::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the scene would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        // The modules have to be on the object before the scene wakes, so they are passed as a
        // callback instead of being added after the build.
        BuildAndDownload([](eng::SceneObject& modules) {
            modules.Add<QRHarbor::UnlockPreferenceModule>();
            modules.Add<QRHarbor::FaceFilterOpenModule>();
        });
        // Records the argument of every selection event in order. For a matched text this is the
        // content's id, for an unmatched one the text itself.
        qr->OnQRSelected.Add([this](const std::string& text) { selected.push_back(text); });
    }
    // Gives a printable marker instead of dereferencing null, so a failed comparison shows that
    // nothing was open.
    std::string Current() const { return qr->CurrentContent ? qr->CurrentContent->id : "<none>"; }

    std::vector<std::string> selected;
};

// Two documents share the key D5: one with the id "D5" and one whose id is a whole address ending
// in D5. Both stay in the list, but the dictionary keeps only the first, hence 24 entries against
// 23 keys.
TEST_F(QRContentManagerTest, TheListKeepsDatabaseOrderAndTheFirstOfADuplicateKey) {
    const auto& list = *qr->contentList;
    EXPECT_TRUE(log->Contains("QR Content loaded - Count: 24"));
    ASSERT_EQ(list.content.size(), 24u);
    EXPECT_TRUE(std::is_sorted(list.content.begin(), list.content.end(),
                               [](const auto& a, const auto& b) { return a->id < b->id; }));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[QRContentList] Duplicate key: D5 (https://brodec.example/dup/D5)"));
    EXPECT_EQ(list.contentDict.at("D5")->id, "D5");
    EXPECT_EQ(list.contentDict.size(), 23u);
    // The id of this content is a whole address ending in /ghost/G3, yet its key is just the last
    // segment.
    EXPECT_EQ(list.contentDict.at("G3")->contentType, QRContentType::Ghost);
    // The face filters went to the content streaming manager.
    ASSERT_EQ(streaming->faceFilters.size(), 1u);
    EXPECT_EQ(streaming->faceFilters[0].Name, "BaroqueWig");
}

TEST_F(QRContentManagerTest, TheSiteAddressOfAnExhibitWithATrailingSlashSelectsItsContent) {
    // Loading the list has already logged the duplicate key as an error, which would fail the
    // check for an empty error log below.
    log->Clear();
    qr->SelectText("https://brodec.example/exhibits/A12/");
    EXPECT_EQ(Current(), "A12");
    EXPECT_EQ(selected, std::vector<std::string>{"A12"});
    // A whole address is no clear id: its segments find it, and no error line says otherwise.
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
    EXPECT_TRUE(Opened().empty());

    // A followed code is looked up by its cleared content, without the error line.
    QRHarbor::QRMarkerInfo marker("https://brodec.example/exhibits/A1/", 40);
    // Drops the lines of the first selection, so that the check below judges the marker's lookup
    // alone.
    log->Clear();
    qr->SelectMarker(marker);
    EXPECT_EQ(Current(), "A1");
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

// The exact lookup fails first and logs its error; only then does the search that ignores case and
// outer blanks find the entry. The content keeps its id as stored, blanks included, so
// "tolerant-b7" yields " Tolerant-B7 ".
TEST_F(QRContentManagerTest, ADifferentlyCasedOrSpacedIdIsFoundByTheTolerantSearchAfterTheErrorLine) {
    qr->SelectText("tolerant-b7");
    EXPECT_EQ(Current(), " Tolerant-B7 ");
    auto texts = log->Texts();
    auto error = std::find(texts.begin(), texts.end(),
                           "Content dictionary doesn't have entry tolerant-b7. Dictionary size: 23. List size: 24");
    auto found = std::find(texts.begin(), texts.end(), "Found entry:  Tolerant-B7 ,  Tolerant-B7  ~= tolerant-b7");
    // Both lines must exist before their positions are compared, since an end iterator would make
    // the order check meaningless.
    ASSERT_NE(error, texts.end());
    ASSERT_NE(found, texts.end());
    EXPECT_LT(error, found);
    // When the tolerant search finds nothing either, the result is null, which callers have to
    // handle.
    EXPECT_EQ(qr->contentList->GetContent("no-such"), nullptr);
}

// One row for the matcher: the text of a code and the id of the content it must lead to.
struct MatchCase {
    const char* name;
    std::string text;
    std::string content;  // "" when nothing matches
};

class ContentMatchTest : public QRContentManagerTest, public ::testing::WithParamInterface<MatchCase> {};

// Asks ContainsContent directly instead of selecting, so only the result of the match is judged.
TEST_P(ContentMatchTest, ContentIdsMatchWholeSegmentsOnly) {
    auto found = qr->ContainsContent(GetParam().text);
    EXPECT_EQ(found ? found->id : "", GetParam().content);
}

// The rows fix both precedence and boundaries. The full address ending in D5 must return the
// content with that whole id, although its last segment is also the key of "D5". BA1 ends in A1
// and A12x begins with A12, but neither is a whole segment, so they match nothing; in A12x/A1 the
// search passes over the first segment and still finds A1. Blank segments must not match any
// content.
INSTANTIATE_TEST_SUITE_P(
    Texts, ContentMatchTest,
    ::testing::Values(MatchCase{"ClearId", "A12", "A12"},
                      MatchCase{"FullId", "https://brodec.example/dup/D5", "https://brodec.example/dup/D5"},
                      MatchCase{"LastSegment", "https://brodec.example/exhibits/A1", "A1"},
                      MatchCase{"SegmentInside", "https://brodec.example/A1/plan", "A1"},
                      MatchCase{"LongerSegment", "https://brodec.example/exhibits/BA1", ""},
                      MatchCase{"SegmentWithSuffix", "https://brodec.example/A12x", ""},
                      MatchCase{"SuffixThenSegment", "https://brodec.example/A12x/A1", "A1"},
                      MatchCase{"FullIdInsideText", "see:https://brodec.example/ghost/G3", "https://brodec.example/ghost/G3"},
                      MatchCase{"IdWithSlashes", "https://brodec.example/tour", "brodec.example/tour"},
                      MatchCase{"Nothing", "https://brodec.example/", ""},
                      MatchCase{"AllBlank", " / / ", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Without a match, the text goes to the browser only if it is an address of the museum's site. The
// selection event is raised either way, so three texts give three events but one opened link.
TEST_F(QRContentManagerTest, AnUnmatchedTextOpensOnlyTheMuseumsOwnSiteInTheBrowser) {
    qr->SelectText("https://brodec.example/exhibits/BA1");
    EXPECT_EQ(Current(), "<none>");
    EXPECT_EQ(selected, std::vector<std::string>{"https://brodec.example/exhibits/BA1"});
    EXPECT_TRUE(log->Contains("No content found for marker with id https://brodec.example/exhibits/BA1. Opening "
                              "website: https://brodec.example/exhibits/BA1"));
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://brodec.example/exhibits/BA1"});
    EXPECT_EQ(ContentStreamingManager::CurrentFaceFilterName(), "");

    // The host appears here only in the path of another site, which must not count as the museum's
    // own.
    qr->SelectText("https://elsewhere.example/brodec.example");
    qr->SelectText("just some words");
    EXPECT_EQ(Opened().size(), 1u) << "other texts open nothing";
    EXPECT_EQ(selected.size(), 3u);
}

struct SiteCase {
    const char* text;
    bool own;
};

// Runs the own-site test on its own, without selecting anything.
class OwnSiteTest : public QRContentManagerTest, public ::testing::WithParamInterface<SiteCase> {};

TEST_P(OwnSiteTest, TheWholeTextMustBeAnAddressOfTheSite) { EXPECT_EQ(qr->IsOwnSite(GetParam().text), GetParam().own); }

INSTANTIATE_TEST_SUITE_P(Addresses, OwnSiteTest,
                         ::testing::Values(SiteCase{"brodec.example", true}, SiteCase{"https://brodec.example", true},
                                           SiteCase{"http://www.brodec.example/exhibits/A1", true},
                                           SiteCase{"www.brodec.example/", true},
                                           SiteCase{"https://brodec.example/?q=1", true},
                                           SiteCase{"https://brodec.example.evil.example/", false},
                                           SiteCase{"https://brodecXexample/", false},
                                           SiteCase{"https://evil.example/brodec.example", false},
                                           SiteCase{"ftp://brodec.example/", false},
                                           SiteCase{"HTTPS://brodec.example/", false},
                                           SiteCase{"https://wwwXbrodec.example/", false},
                                           SiteCase{" https://brodec.example/", false}, SiteCase{"", false}));

// The host is read at each call, so a change takes effect at once. With an empty host the former
// address is no longer accepted.
TEST_F(QRContentManagerTest, TheSiteHostIsASetting) {
    qr->siteHost = "muzeum.example";
    EXPECT_TRUE(qr->IsOwnSite("https://www.muzeum.example/x"));
    EXPECT_FALSE(qr->IsOwnSite("https://brodec.example/x"));
    qr->siteHost.clear();
    EXPECT_FALSE(qr->IsOwnSite("https://brodec.example/x"));
}

// One row for web contents that leave the app: the content's id and the address expected at the
// link handler.
struct LinkCase {
    const char* id;
    std::string opened;  // "" when refused
};

class ExternalWebTest : public QRContentManagerTest, public ::testing::WithParamInterface<LinkCase> {};

// A refused link does not undo the selection: the content stays current, and only the opening is
// replaced by a log line.
TEST_P(ExternalWebTest, OnlyAbsoluteWebLinksLeaveTheApp) {
    qr->SelectText(GetParam().id);
    EXPECT_EQ(Current(), GetParam().id);
    if (GetParam().opened.empty()) {
        EXPECT_TRUE(Opened().empty());
        EXPECT_TRUE(log->ContainsSubstring(std::string("[QRContentManager] The web link of ") + GetParam().id +
                                           " is not opened"));
    } else {
        EXPECT_EQ(Opened(), std::vector<std::string>{GetParam().opened});
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ExternalWebTest,
                         ::testing::Values(LinkCase{"ext-shop", "https://shop.brodec.example/"},
                                           LinkCase{"ext-bare", "https://shop.brodec.example/sale"},
                                           LinkCase{"ext-intent", ""}, LinkCase{"ext-js", ""}, LinkCase{"ext-tel", ""}),
                         [](const auto& p) {
                             std::string name = p.param.id;
                             // Test names in GoogleTest may hold only letters, digits and
                             // underscores, so "ext-shop" becomes "ext_shop".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(QRContentManagerTest, AnEmbeddedWebContentOpensItsIdAsAnHttpsPage) {
    qr->SelectText("https://brodec.example/tour");
    EXPECT_TRUE(log->Contains("Opening museum website: brodec.example/tour"));
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://brodec.example/tour"});
}

// The type is reported twice, once when the list is loaded and again on selection. The text does
// find its content, but that content never becomes current.
TEST_F(QRContentManagerTest, AnUnknownContentTypeOpensNothing) {
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[QRContentList] weird-type has the unknown content type \"hologram\": it opens nothing"));
    qr->SelectText("weird-type");
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Current(), "<none>");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[QRContentManager] weird-type has the unknown content type \"hologram\": nothing opens"));
}

// One row for texts that are refused before any matching, with the part of the warning that shows
// how they are escaped or measured.
struct BadText {
    const char* name;
    std::string text;
    std::string logged;  // a part of the warning
};

class BadCodeTextTest : public QRContentManagerTest, public ::testing::WithParamInterface<BadText> {};

// Unlike an unmatched text, a refused one raises no selection event at all.
TEST_P(BadCodeTextTest, IsRefusedWithASanitisedLogLine) {
    qr->SelectText(GetParam().text);
    EXPECT_EQ(Current(), "<none>");
    EXPECT_TRUE(selected.empty()) << "nothing is selected, not even the developer mode's check";
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(log->ContainsSubstring(GetParam().logged)) << ::testing::PrintToString(log->Texts());
    // Line breaks are allowed, other control characters are not. The bytes are read as unsigned
    // because a signed char would turn those from 0x80 up into negative values, which would count
    // as below 0x20.
    for (const auto& line : log->Texts())
        for (unsigned char c : line) EXPECT_FALSE(c < 0x20 && c != '\n') << line;
}

// "A12\n" is refused although A12 exists, so the text is not trimmed into a valid id. The NUL row
// passes its length of 4, since the string would otherwise end at "A1". The long text has 23 bytes
// of address and 5000 letters, 5023 in all and above the limit of 4096.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadCodeTextTest,
    ::testing::Values(BadText{"Newline", "A12\n", "A code text with control characters is not opened: A12\\n"},
                      BadText{"Escape", "https://brodec.example/\x1b[2J", "https://brodec.example/\\x1b[2J"},
                      BadText{"Nul", std::string("A1\0x", 4), "A1\\x00x"},
                      BadText{"TooLong", "https://brodec.example/" + std::string(5000, 'a'),
                              "A code text of 5023 bytes is not opened (at most 4096)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(QRContentManagerTest, TheUnlockModuleSetsItsPreferenceAndAnyModuleUnlocksTheMap) {
    // Shows that the preference starts unset, so the later check proves that the selection set it.
    EXPECT_FALSE(PreferencesManager::GetPreference(PreferenceType::Premium));
    qr->SelectText("unlock-map");
    EXPECT_EQ(Current(), "unlock-map");
    EXPECT_TRUE(PreferencesManager::GetPreference(PreferenceType::Premium));
    EXPECT_TRUE(PreferencesManager::GetPreference(PreferenceType::MapUnlocked));
    // The module keeps the opened content as well as the manager does. A type without a registered
    // module gives null, as for Audio, which this fixture does not add.
    EXPECT_EQ(qr->GetModuleByType(QRContentType::Unlock)->CurrentContent->id, "unlock-map");
    EXPECT_EQ(qr->GetModuleByType(QRContentType::Audio), nullptr);
}

TEST_F(QRContentManagerTest, TheFaceFilterModuleSelectsTheFilterAndOpensTheOptions) {
    qr->SelectText("filter-wig");
    // The filter is set within the selection itself, before another frame runs, while the page is
    // checked only after some frames.
    EXPECT_EQ(ContentStreamingManager::CurrentFaceFilterName(), "BaroqueWig");
    RunFor(0.5);
    EXPECT_TRUE(filterPage->CurrentState());
}

// With nothing open, the call must stop before it looks up a module or writes a closing event.
TEST_F(QRContentManagerTest, DeselectingWithoutAnOpenContentOnlySaysSo) {
    qr->DeselectCurrentContent();
    EXPECT_TRUE(log->Contains("Deselecting content"));
    EXPECT_FALSE(log->ContainsSubstring("Getting module by type"));
    EXPECT_TRUE(EventsNamed("qrClosed").empty());
}

TEST_F(QRContentManagerTest, ADeselectOfAnotherContentOrKindLeavesTheOpenOneAlone) {
    qr->SelectText("unlock-map");
    auto* unlock = qr->GetModuleByType(QRContentType::Unlock);
    auto* filter = qr->GetModuleByType(QRContentType::FaceFilter);
    // It has the same id as the open content but is another object, so the comparison must go by
    // identity and not by id.
    QRContent stale("unlock-map");
    // Three calls that each get one half wrong: the right module with another object, the wrong
    // module with the right content, and no module with the right content. None may close
    // anything.
    qr->DeselectCurrentContent(unlock, &stale);
    qr->DeselectCurrentContent(filter, qr->CurrentContent.get());
    qr->DeselectCurrentContent(nullptr, qr->CurrentContent.get());
    EXPECT_EQ(Current(), "unlock-map");
    EXPECT_TRUE(EventsNamed("qrClosed").empty());

    RunFor(1.5);
    // Without arguments the manager finds the module through the type of the current content, and
    // exactly one closing event follows from all four calls.
    qr->DeselectCurrentContent();
    EXPECT_TRUE(log->Contains("Getting module by type: Unlock"));
    EXPECT_TRUE(log->Contains("unlock-map is deselected"));
    EXPECT_EQ(Current(), "<none>");
    auto closed = EventsNamed("qrClosed");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["params"]["qrContent"], "unlock-map");
}

TEST_F(QRContentManagerTest, ALocalizationPatchFetchesTheListAndTheFaceFiltersAgain) {
    EXPECT_EQ(Count("Fetching QR Content"), 1u);
    // Kept only to compare addresses: a new download builds new content objects, so a different
    // first pointer shows that the list was replaced. It must not be dereferenced afterwards.
    const auto* before = qr->contentList->content.front().get();
    LocalizationPatcher patcher(database);
    // Raises the patcher's event by hand, so no real patch has to run; the new list arrives in
    // later frames.
    patcher.onPostProcessDocuments();
    ASSERT_TRUE(RunUntil([&] { return qr->contentList->content.front().get() != before; }));
    EXPECT_EQ(Count("Fetching QR Content"), 2u);
    EXPECT_EQ(Count("QR Content loaded - Count: 24"), 2u);
}

// Derives from the plain fixture because the set-up of the other class waits for the list, and
// this case needs it absent.
class QRContentListMissingTest : public QRContentFixture {};

// Without a list no content can match, so the text is treated like any unmatched address of the
// own site. The download it starts does not repeat the selection, so the same text has to be
// selected again to open A12.
TEST_F(QRContentListMissingTest, ASelectionBeforeTheListFallsBackToTheSiteAndStartsADownload) {
    Build();
    // Before the first frame: the list has not come.
    qr->SelectText("https://brodec.example/exhibits/A12/");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "QR Content list not downloaded, downloading it now"));
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://brodec.example/exhibits/A12/"});
    // The list is an optional that stays empty until the download is done, so its presence is the
    // signal to go on.
    ASSERT_TRUE(RunUntil([&] { return qr->contentList.has_value(); }));
    qr->SelectText("https://brodec.example/exhibits/A12/");
    ASSERT_TRUE(qr->CurrentContent);
    EXPECT_EQ(qr->CurrentContent->id, "A12");
}

}  // namespace
}  // namespace qr_test
