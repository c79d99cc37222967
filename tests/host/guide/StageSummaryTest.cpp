// The stage table: which signals and log lines give which summary lines.

#include "host/guide/StageSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using guidehost::StageSource;
using guidehost::StageSummary;
using Level = eng::LogLevel;

// One thing the summary hears, at a virtual time.
struct Heard {
    double time;
    // Chooses the entry point in Summarise: a log line uses level and text, a signal uses source,
    // text and detail. The fields of the other kind keep their defaults and are not read.
    bool isLog;
    Level level = Level::Info;
    StageSource source = StageSource::Log;
    std::string text;
    // The default lets Line stop after five values and leave the detail empty.
    std::string detail = {};
};

// Builds a log line as the summary hears it; the source given here only fills the field, since
// OnLogLine takes no source.
Heard Line(double time, std::string text, Level level = Level::Info) {
    return {time, true, level, StageSource::Log, std::move(text)};
}
// Builds a signal; its level is a filler too, as OnSignal takes none.
Heard Signal(double time, StageSource source, std::string text, std::string detail = {}) {
    return {time, false, Level::Info, source, std::move(text), std::move(detail)};
}

std::vector<std::string> Summarise(const std::vector<Heard>& heard) {
    std::vector<std::string> lines;
    double now = 0;
    // Both callbacks refer to locals, so these must be declared before the summary and live as
    // long as it does.
    StageSummary summary([&](std::string_view line) { lines.emplace_back(line); }, [&] { return now; });
    for (const auto& h : heard) {
        // The clock must be moved before the event is handed over, because the summary asks for
        // the time while it handles it. Set afterwards, each line would carry the time of the
        // event before.
        now = h.time;
        if (h.isLog) {
            summary.OnLogLine(h.level, h.text);
        } else {
            summary.OnSignal(h.source, h.text, h.detail);
        }
    }
    return lines;
}

struct SummaryCase {
    const char* name;
    // Events in the order the summary hears them, with times that do not go back.
    std::vector<Heard> heard;
    // The whole output in order, so a line too many fails a case just as a missing one does.
    std::vector<std::string> expected;
};

// Several events can end in one line. The language signal "cs" writes nothing itself and appears
// when the museum line arrives; without it that line says "unknown". ScanCompleted and
// IntroFinished, both at 11.80 s, give a single hand-over, and so do the scenes Main and Map,
// which is reported as Map. A catalog failure leaves the address in place for the "trying the
// cloud" line, and the next load line replaces it.
TEST(StageSummaryTest, SignalsAndLinesGiveOneLinePerStage) {
    // The levels matter as well. An info line that matches no stage is dropped, while a warning or
    // error without a stage is passed on under its level. An error that does match a stage, such
    // as the failed configuration, is written once as that stage and not again as an error. An
    // unknown intro stage name gives nothing.
    const std::vector<SummaryCase> cases = {
        {"an AR launch in the museum",
         {Line(0, "OnSceneLoaded: Init"), Signal(1, StageSource::PageShown, "splash"),
          Line(8.1, "[RemoteConfig] Initialization success"),
          Line(8.1, "[Remote Config Summary] environment: production"),
          Line(8.2, "[FCD] Ping result received: Available"),
          Line(8.2, "[FCD] Load content catalog: http://127.0.0.1:9/Win/catalog.json"),
          Line(8.25, "[FCD] Catalog successfully loaded"), Line(8.25, "LocalizationStatus: Succeeded"),
          Line(8.25, "DatabaseManager initialized (http://127.0.0.1:9)"),
          Signal(8.27, StageSource::IntroStage, "Initialized"), Signal(8.3, StageSource::Locale, "cs"),
          Line(8.3, "In Museum = True"), Signal(8.3, StageSource::IntroStage, "ARModeSelected"),
          Signal(8.33, StageSource::Download, "finished", "13.8 kB in 0.03 s"),
          Signal(9.55, StageSource::Permission, "android.permission.RECORD_AUDIO", "Denied"),
          Signal(10.8, StageSource::Permission, "android.permission.RECORD_AUDIO", "Granted"),
          Signal(11.8, StageSource::IntroStage, "ScanCompleted"),
          Signal(11.8, StageSource::IntroStage, "IntroFinished")},
         {"[    1.00 s] splash: shown", "[    8.10 s] configuration: fetched, environment production",
          "[    8.20 s] local server: available",
          "[    8.25 s] catalog: loaded from http://127.0.0.1:9/Win/catalog.json",
          "[    8.25 s] localization: Succeeded", "[    8.25 s] database: http://127.0.0.1:9",
          "[    8.27 s] intro: shown", "[    8.30 s] language: cs, in the museum: True", "[    8.30 s] mode: AR",
          "[    8.33 s] AR content: downloaded, 13.8 kB in 0.03 s",
          "[    9.55 s] permissions: android.permission.RECORD_AUDIO: Denied",
          "[   10.80 s] permissions: android.permission.RECORD_AUDIO: Granted",
          "[   11.80 s] hand-over: to the app shell"}},
        {"the catalog comes from the cloud after the local server failed",
         {Line(1, "[FCD] Load content catalog: http://local/catalog.json"),
          Line(1, "[FCD] Catalog load failed: ConnectionError", Level::Warning),
          Line(2, "[FCD] Failed to load catalog from local server, trying remote", Level::Warning),
          Line(3, "[FCD] Load content catalog: https://cloud/catalog.json"),
          Line(4, "[FCD] Catalog successfully loaded")},
         {"[    1.00 s] warning: [FCD] Catalog load failed: ConnectionError",
          "[    2.00 s] catalog: not loaded from http://local/catalog.json, trying the cloud",
          "[    4.00 s] catalog: loaded from https://cloud/catalog.json"}},
        {"outside the museum: no local server, the map mode",
         {Line(1, "[FCD] Ping result received: Unavailable"), Line(2, "In Museum = False"),
          Signal(4, StageSource::IntroStage, "MapModeSelected"), Signal(5, StageSource::SceneLoaded, "Main"),
          Signal(5, StageSource::SceneLoaded, "Map")},
         {"[    1.00 s] local server: not available", "[    2.00 s] language: unknown, in the museum: False",
          "[    4.00 s] mode: map", "[    5.00 s] hand-over: \"Map\" opened"}},
        {"warnings and errors always show; info lines outside the table never",
         {Line(1, "[CheckUrl] Sending web request..."), Line(2, "[Prefab] left out", Level::Warning),
          Line(3, "download failed", Level::Error),
          Signal(3, StageSource::Download, "failed", "40% of 13.8 kB after 0.50 s"),
          Signal(3, StageSource::IntroStage, "ErrorShowed"), Signal(3, StageSource::IntroStage, "NoSuchStage")},
         {"[    2.00 s] warning: [Prefab] left out", "[    3.00 s] error: download failed",
          "[    3.00 s] AR content: download failed, 40% of 13.8 kB after 0.50 s",
          "[    3.00 s] intro: error page shown"}},
        {"a code opens a document and a link leaves the app",
         {Line(12, "Deeplink on start"), Line(12, "[QR] opened Document doc-great-fire"),
          Line(14, "[QR] closed doc-great-fire after 2.00 s"), Line(15, "[QR] code registered: audio-clockmaker"),
          Line(20, "[Native] Opening the link https://shop.brodec.example/")},
         {"[   12.00 s] deep link: opened at launch", "[   12.00 s] qr: opened Document doc-great-fire",
          "[   14.00 s] qr: closed doc-great-fire after 2.00 s", "[   15.00 s] qr: code registered: audio-clockmaker",
          "[   20.00 s] link: handed to the browser: https://shop.brodec.example/"}},
        {"an error that marks a stage shows as that stage",
         {Line(8, "[RemoteConfig] Initialization failed: the service did not answer", Level::Error),
          Line(8, "[INIT] Cannot initialize remote config", Level::Error),
          Line(8, "[INIT] Couldn't initialize config and local server is not available => no internet error",
               Level::Error)},
         {"[    8.00 s] configuration: failed: the service did not answer",
          "[    8.00 s] configuration: none, and no local server: the start scene shows its own no-internet page "
          "and the intro does not load",
          "[    8.00 s] error: [INIT] Couldn't initialize config and local server is not available => no internet "
          "error"}},
    };
    // The case name is printed on a failure, since the loop reports the same source line for all
    // cases.
    for (const auto& c : cases) EXPECT_EQ(Summarise(c.heard), c.expected) << c.name;
}

TEST(StageSummaryTest, EachLineIsOneBoundedLineWithItsTime) {
    // The time is padded to eight columns, so lines stay aligned up to 99999.99 s. The next check
    // fills the column exactly: 12345.678 is rounded to 12345.68.
    EXPECT_EQ(StageSummary::FormatLine(0, "splash", "shown"), "[    0.00 s] splash: shown");
    EXPECT_EQ(StageSummary::FormatLine(12345.678, "mode", "AR"), "[12345.68 s] mode: AR");
    // A carriage return with its line feed counts as one break, so "\r\n" gives one separator and
    // not two.
    EXPECT_EQ(StageSummary::FormatLine(1, "error", "first\r\nsecond\nthird"), "[    1.00 s] error: first | second | third");
    // A long message is cut before the limit, not inside the two bytes of a "č".
    std::string longText = std::string(StageSummary::kMaxTextBytes - 1, 'a') + "\xc4\x8d" + "tail";
    // The limit falls between the two bytes of the last letter, so the whole letter goes and one
    // byte less than the limit is kept. The " ..." comes after the cut and is not counted in the
    // limit: the text ends up three bytes longer than it.
    EXPECT_EQ(StageSummary::FormatLine(1, "error", longText),
              "[    1.00 s] error: " + std::string(StageSummary::kMaxTextBytes - 1, 'a') + " ...");
    // A text of exactly the limit is still whole and gets no dots, which pins the comparison at
    // its edge.
    std::string exact(StageSummary::kMaxTextBytes, 'b');
    EXPECT_EQ(StageSummary::FormatLine(1, "error", exact), "[    1.00 s] error: " + exact);
    // A placeholder-like text in a line is printed as it is, not filled.
    std::vector<std::string> lines;
    // The clock stands still at one second, as only the text matters here.
    StageSummary summary([&](std::string_view line) { lines.emplace_back(line); }, [] { return 1.0; });
    // The address is taken out of the log line and put into the summary's own line. Its braces
    // must survive that step, so the value may not be searched for placeholders again. The error
    // below checks the same for a line passed on whole.
    summary.OnLogLine(Level::Info, "DatabaseManager initialized (http://h/{rest})");
    summary.OnLogLine(Level::Error, "a {detail} that is unknown");
    EXPECT_EQ(lines, (std::vector<std::string>{"[    1.00 s] database: http://h/{rest}",
                                               "[    1.00 s] error: a {detail} that is unknown"}));
}

}  // namespace
