/*
 * Turns the app's signals and log lines into short timed lines for the terminal, driven by the
 * table kRules. Both entry points go through Apply, which takes the first row whose source and
 * pattern fit, fills the placeholders of its line and passes it to Emit for formatting and
 * printing. Some rows print nothing and only store a text in `remembered`, which a later row's
 * line can name, so the order in which the app reports things matters. A log line of another level
 * than Info that gave no stage line is printed under its level name.
 */
#include "host/guide/StageSummary.h"

#include <array>
#include <cstdio>

namespace guidehost {

namespace {

// Exact compares the whole text and leaves {rest} empty; Prefix gives what follows the pattern as
// {rest}. A Prefix row with an empty pattern therefore takes every text of its source, as the
// Locale and Permission rows do.
enum class Match { Exact, Prefix };

// One row: the signal or line that marks a stage and the summary line it gives. A row with a
// `slot` and no stage only remembers its {rest} for a later row's line.
struct StageRule {
    StageSource source;
    Match match;
    std::string_view pattern;
    std::string_view stage;
    // May hold {rest}, {detail} or the name of a slot that another row fills.
    std::string_view line;
    // The name under which {rest} is kept: the "[FCD] Load content catalog: " row stores it as
    // "catalog", and "loaded from {catalog}" reads it later.
    std::string_view slot = {};
    std::string_view suffix = {};  // cut from the end of {rest} when present
};

using enum StageSource;
using enum Match;

// The first matching row wins, so a broad Prefix row has to stand after the narrower ones of the
// same source: a plain "[FCD] " row at the top would hide the other "[FCD]" rows. The patterns
// repeat the app's log texts letter for letter; when a text is reworded there, its stage drops out
// of the summary without any error.
constexpr std::array kRules{
    StageRule{PageShown, Exact, "splash", "splash", "shown"},
    StageRule{Log, Prefix, "[Remote Config Summary] environment: ", "configuration", "fetched, environment {rest}"},
    StageRule{Log, Prefix, "[RemoteConfig] Initialization failed: ", "configuration", "failed: {rest}"},
    StageRule{Log, Exact, "[INIT] Cannot initialize remote config", "configuration",
              "none, and no local server: the start scene shows its own no-internet page and the intro does not "
              "load"},
    StageRule{Log, Exact, "[FCD] Ping result received: Available", "local server", "available"},
    StageRule{Log, Exact, "[FCD] Ping result received: Unavailable", "local server", "not available"},
    StageRule{Log, Exact, "[FCD] Local content server check is disabled.", "local server", "not checked (check off)"},
    StageRule{Log, Prefix, "[FCD] Load content catalog: ", {}, {}, "catalog"},
    StageRule{Log, Exact, "[FCD] Catalog successfully loaded", "catalog", "loaded from {catalog}"},
    StageRule{Log, Prefix, "[FCD] Main content catalog is already loaded ", "catalog", "already loaded {rest}"},
    StageRule{Log, Exact, "[FCD] Failed to load catalog from local server, trying remote", "catalog",
              "not loaded from {catalog}, trying the cloud"},
    StageRule{Log, Exact, "[FCD] Failed to load catalog from both local and remote servers => internet fault",
              "catalog", "not loaded from the local server nor the cloud"},
    StageRule{Log, Exact, "[INIT] Addressables cannot be initialized", "catalog", "not loaded: no content"},
    StageRule{Log, Prefix, "DatabaseManager initialized (", "database", "{rest}", {}, ")"},
    StageRule{Log, Prefix, "LocalizationStatus: ", "localization", "{rest}"},
    StageRule{IntroStage, Exact, "Initialized", "intro", "shown"},
    StageRule{IntroStage, Exact, "StartClicked", "intro", "start page passed"},
    StageRule{Locale, Prefix, "", {}, {}, "language"},
    StageRule{Log, Prefix, "In Museum = ", "language", "{language}, in the museum: {rest}"},
    StageRule{IntroStage, Exact, "ARModeSelected", "mode", "AR"},
    StageRule{IntroStage, Exact, "MapModeSelected", "mode", "map"},
    StageRule{Permission, Prefix, "", "permissions", "{rest}: {detail}"},
    StageRule{IntroStage, Exact, "CamGranted", "intro", "waiting for the AR content"},
    StageRule{Download, Exact, "finished", "AR content", "downloaded, {detail}"},
    StageRule{Download, Exact, "failed", "AR content", "download failed, {detail}"},
    StageRule{IntroStage, Exact, "ErrorShowed", "intro", "error page shown"},
    StageRule{IntroStage, Exact, "ScanCompleted", "hand-over", "to the app shell"},
    StageRule{SceneLoaded, Exact, "Map", "hand-over", "\"Map\" opened"},
    StageRule{Log, Prefix, "[TARGET] ", "target", "{rest}"},
    StageRule{Log, Prefix, "[EXHIBITION] ", "exhibition", "{rest}"},
    StageRule{Log, Prefix, "[QR] ", "qr", "{rest}"},
    StageRule{Log, Prefix, "[SHELL] ", "shell", "{rest}"},
    StageRule{Log, Prefix, "[UI] Capture: ", "capture", "{rest}"},
    StageRule{Log, Prefix, "[MAP] ", "map", "{rest}"},
    StageRule{Log, Exact, "Deeplink on start", "deep link", "opened at launch"},
    StageRule{Log, Prefix, "[Native] Opening the link ", "link", "handed to the browser: {rest}"},
    StageRule{Log, Prefix, "[HOST] stopped ", "host", "stopped {rest}"},
};

bool Matches(const StageRule& rule, std::string_view text, std::string_view& rest) {
    if (rule.match == Exact) {
        if (text != rule.pattern) return false;
        rest = {};
        return true;
    }
    if (!text.starts_with(rule.pattern)) return false;
    // `rest` is a view into the caller's text and lives no longer than that.
    rest = text.substr(rule.pattern.size());
    // With the suffix ")" the text "DatabaseManager initialized (ready)" first leaves "ready)" and
    // then "ready".
    if (!rule.suffix.empty() && rest.ends_with(rule.suffix)) rest.remove_suffix(rule.suffix.size());
    return true;
}

}  // namespace

StageSummary::StageSummary(std::function<void(std::string_view)> printIn, std::function<double()> clockIn)
    : print(std::move(printIn)), clock(std::move(clockIn)) {}

std::string StageSummary::FormatLine(double seconds, std::string_view stage, std::string_view text) {
    char time[32];
    // The fixed width keeps the stage names in one column up to 99999.99 s; a longer time only
    // pushes its own line to the right.
    std::snprintf(time, sizeof(time), "[%8.2f s] ", seconds);
    std::string line(time);
    line.append(stage).append(": ");
    // One terminal line each: a message of several lines is joined, a long one cut (the log file
    // keeps it whole), never inside a UTF-8 character.
    size_t keep = text.size();
    if (keep > kMaxTextBytes) {
        // text[keep] is the first byte to be dropped. While it is a continuation byte (10xxxxxx)
        // the cut would split a character, so it moves back: a two-byte character at 299 and 300
        // makes `keep` 299.
        keep = kMaxTextBytes;
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    }
    for (char c : text.substr(0, keep)) {
        // Dropping '\r' makes "\r\n" give one separator. The separators are added after the cut,
        // so the finished line can be longer than kMaxTextBytes.
        if (c == '\n') {
            line.append(" | ");
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (keep < text.size()) line.append(" ...");
    return line;
}

void StageSummary::Emit(std::string_view stage, std::string_view text) {
    // Without a clock the time reads 0.00; without a printer the line is dropped.
    if (print) print(FormatLine(clock ? clock() : 0.0, stage, text));
}

std::string StageSummary::Fill(std::string_view pattern, std::string_view rest, std::string_view detail) const {
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        size_t open = pattern.find('{', i);
        // When no '{' is left, `close` becomes npos as well, so the one test below covers both a
        // finished pattern and a brace that is never closed. In either case the remainder is
        // copied as it stands.
        size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        out.append(pattern.substr(i, open - i));
        std::string_view name = pattern.substr(open + 1, close - open - 1);
        if (name == "rest") {
            // Inserted text is not searched again, so braces inside a log line come out unchanged.
            out.append(rest);
        } else if (name == "detail") {
            out.append(detail);
        } else if (auto it = remembered.find(name); it != remembered.end()) {
            out.append(it->second);
        } else {
            // The slot's row has not matched yet: "In Museum = True" before any Locale signal
            // gives "unknown, in the museum: True".
            out.append("unknown");
        }
        i = close + 1;
    }
    return out;
}

bool StageSummary::Apply(StageSource source, std::string_view text, std::string_view detail) {
    for (const auto& rule : kRules) {
        std::string_view rest;
        if (rule.source != source || !Matches(rule, text, rest)) continue;
        // Copied, because the view ends with the caller's text; a later match replaces the earlier
        // value.
        if (!rule.slot.empty()) remembered[std::string(rule.slot)] = std::string(rest);
        // False means that no line was printed. A warning that only fills a slot is therefore
        // still shown by OnLogLine.
        if (rule.stage.empty()) return false;
        Emit(rule.stage, Fill(rule.line, rest, detail));
        return true;
    }
    return false;
}

void StageSummary::OnSignal(StageSource source, std::string_view text, std::string_view detail) {
    // The result is not needed: a signal without a row, such as a loaded scene other than "Map",
    // prints nothing.
    Apply(source, text, detail);
}

void StageSummary::OnLogLine(eng::LogLevel level, std::string_view text) {
    // A warning or an error that marks no stage is shown as it is.
    if (Apply(StageSource::Log, text, {}) || level == eng::LogLevel::Info) return;
    Emit(eng::LogLevelName(level), text);
}

}  // namespace guidehost
