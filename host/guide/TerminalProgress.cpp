/*
 * Shows the progress of a download on a stream, as a bar redrawn in place or as plain lines.
 * Update stores share and size and draws or prints when the visible result changes; Finish writes
 * the closing line. Other output should go through Line, which clears the bar, prints the text and
 * draws the bar again below it. `running` lasts from the first Update to Finish, while `drawn`
 * tells whether a bar stands on the current terminal line.
 */
#include "host/guide/TerminalProgress.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace guidehost {

namespace {
constexpr int kBarWidth = 24;
constexpr std::string_view kLabel = "AR content ";
// Back to the start of the line and clear it.
constexpr std::string_view kClearLine = "\r\x1b[K";

// NaN is caught first: std::clamp would pass it on, and its conversion to int is undefined.
float Clamp(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

// Rounds down, so 0.999 reads 99 % and 100 % means the end. The small addend lifts products that
// float rounding left just under a whole number.
int Percent(float fraction) { return static_cast<int>(std::floor(Clamp(fraction) * 100.0f + 1e-4f)); }
}  // namespace

TerminalProgress::Mode TerminalProgress::ModeFor(std::FILE* out, bool quiet) {
    if (quiet) return Mode::Silent;
    return isatty(fileno(out)) ? Mode::Redraw : Mode::Plain;
}

TerminalProgress::TerminalProgress(std::FILE* outIn, Mode modeIn) : out(outIn), mode(modeIn) {}

std::string TerminalProgress::FormatBytes(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof(text), "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1000000) {
        std::snprintf(text, sizeof(text), "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else {
        std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

std::string TerminalProgress::BarText(float fraction, std::optional<std::uint64_t> totalBytes) {
    float share = Clamp(fraction);
    // A share of 0.3 gives 7.2, so 7 '#' and 17 '-'. The clamped share keeps both counts from
    // going negative, which the casts to size_t would turn into huge lengths.
    int filled = static_cast<int>(std::floor(share * kBarWidth + 1e-4f));
    std::string text;
    text.reserve(kBarWidth + 48);
    text += '[';
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    text += "] ";
    char percent[8];
    std::snprintf(percent, sizeof(percent), "%3d%%", Percent(share));
    text += percent;
    if (totalBytes) {
        // Worked out from the share, not counted: 0.3 of 4000000 bytes reads "1.2 MB of 4.0 MB".
        auto done = static_cast<std::uint64_t>(std::llround(static_cast<double>(*totalBytes) * share));
        text += "  " + FormatBytes(done) + " of " + FormatBytes(*totalBytes);
    }
    return text;
}

void TerminalProgress::Erase() {
    if (!drawn) return;
    // Not flushed here: the Line call that follows does that, so clearing and new text reach the
    // terminal together.
    std::fwrite(kClearLine.data(), 1, kClearLine.size(), out);
    drawn = false;
}

void TerminalProgress::Draw() {
    std::string bar = std::string(kClearLine) + std::string(kLabel) + BarText(fraction, totalBytes);
    std::fwrite(bar.data(), 1, bar.size(), out);
    // The bar has no newline, so a line-buffered stream would hold it back.
    std::fflush(out);
    drawn = true;
    lastBar = BarText(fraction, totalBytes);
}

void TerminalProgress::Line(std::string_view text) {
    Erase();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (running && mode == Mode::Redraw) {
        Draw();
    } else {
        std::fflush(out);
    }
}

void TerminalProgress::Update(float value, std::optional<std::uint64_t> total) {
    if (mode == Mode::Silent) return;
    if (!running) {
        // A repeated 100 % after the end opens no new bar; a lower share counts as the next
        // download and starts from zero.
        if (finished && Clamp(value) >= 1.0f) return;  // the last report after the end
        running = true;
        finished = false;
        nextQuarter = 0;
        fraction = 0;
    }
    // Within one download the share does not go back; a lower report leaves the bar where it is.
    fraction = std::max(fraction, Clamp(value));
    if (total) totalBytes = total;
    if (mode == Mode::Redraw) {
        // `lastBar` alone is not enough, since after Finish it still holds the previous download's
        // bar.
        if (!drawn || BarText(fraction, totalBytes) != lastBar) Draw();
        return;
    }
    // Plain: the start, then the highest quarter reached once it is passed, below 100 % (the end
    // has its own line); a jump over several quarters gives one line.
    int quarter = std::min(Percent(fraction) / 25, 3);
    // Traced: 10 % prints "0%" and sets nextQuarter to 1; a jump to 80 % prints "75%" and sets it
    // to 4, which the capped quarter no longer reaches.
    if (quarter < nextQuarter) return;
    std::string line = std::string(kLabel) + std::to_string(quarter * 25) + "%";
    if (totalBytes) line += " of " + FormatBytes(*totalBytes);
    Line(line);
    nextQuarter = quarter + 1;
}

void TerminalProgress::Finish(bool succeeded, std::string_view detail) {
    // Without an Update before it, or when called twice, Finish prints nothing.
    if (mode == Mode::Silent || !running) return;
    if (succeeded) fraction = 1.0f;
    std::string state = succeeded ? "done" : "failed";
    if (!detail.empty()) state += ", " + std::string(detail);
    // Cleared before Line is called, which would otherwise draw a live bar again under the final
    // one.
    running = false;
    finished = true;
    if (mode == Mode::Redraw) {
        Erase();
        Line(std::string(kLabel) + BarText(fraction, totalBytes) + "  " + state);
        return;
    }
    char percent[8];
    std::snprintf(percent, sizeof(percent), "%d%%", Percent(fraction));
    std::string line = std::string(kLabel) + percent;
    if (totalBytes) line += " of " + FormatBytes(*totalBytes);
    Line(line + ": " + state);
}

}  // namespace guidehost
