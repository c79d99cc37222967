// The download's progress as a terminal, a pipe and a quiet run show it.

#include "host/guide/TerminalProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using guidehost::TerminalProgress;
using Mode = TerminalProgress::Mode;

// A stream in memory.
class Capture {
public:
    // open_memstream keeps the addresses of buffer and size and updates both when the stream is
    // flushed or closed, so a Capture must stay where it was built.
    Capture() : stream(open_memstream(&buffer, &size)) {}
    ~Capture() {
        // Closing comes first because it may still write to the buffer and move it; the buffer
        // then belongs to the caller, who has to free it.
        std::fclose(stream);
        std::free(buffer);
    }
    std::FILE* File() { return stream; }
    std::string Text() {
        // Without the flush, buffer and size may lag behind what has been printed.
        std::fflush(stream);
        return std::string(buffer, size);
    }

private:
    char* buffer = nullptr;
    size_t size = 0;
    // Declared last on purpose: members are initialised in this order, and defaults for buffer and
    // size that ran after open_memstream would wipe out what it had set.
    std::FILE* stream;
};

// What a terminal shows for the bytes: "\r" goes to the line start, ESC[K clears to its end.
struct Screen {
    // Lines ended by a line feed, then the one still being drawn, where a progress bar lives.
    std::vector<std::string> lines;
    std::string current;
};
// Replays the bytes one at a time with a cursor that never passes the end of the current line.
// Only the codes named above are understood; other bytes are taken as one visible column each,
// which is enough for plain ASCII output.
Screen Render(const std::string& bytes) {
    Screen screen;
    size_t cursor = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r') {
            cursor = 0;
        } else if (c == '\n') {
            // The whole line is kept wherever the cursor stands, as on a real terminal.
            screen.lines.push_back(screen.current);
            screen.current.clear();
            cursor = 0;
        } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
            screen.current.resize(cursor);
            // Skips two of the sequence's three bytes; the loop's own increment takes the third.
            i += 2;
        } else {
            // After a return to the line start new text overwrites the old without removing it:
            // "abc", "\r", "X" shows "Xbc". A bar redrawn shorter without a clear would therefore
            // leave a visible tail and fail the test.
            if (cursor < screen.current.size()) {
                screen.current[cursor] = c;
            } else {
                screen.current.push_back(c);
            }
            ++cursor;
        }
    }
    return screen;
}

// A final line feed adds no empty entry, and a last line without one is kept: both "a\nb\n" and
// "a\nb" give a and b.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

struct PlainCase {
    const char* name;
    std::vector<float> updates;
    bool succeeded;
    const char* detail;
    std::vector<std::string> expected;
};

// In the steady case 0.1 is silent, the first 0.3 prints 25%, its repeat nothing, 0.74 prints 50%
// and 0.76 prints 75%. The 1.0 prints no line of its own, because the end line carries the 100%. A
// jump prints the highest quarter passed: 0.9 gives 75%, and the failure line then tells the true
// 90%. In the clamped case 7.0 counts as 1.0, so 75% is printed on the way to the end.
TEST(TerminalProgressTest, APipeGetsTheStartEachQuarterReachedAndTheEnd) {
    const std::vector<PlainCase> cases = {
        {"a steady download", {0.0f, 0.1f, 0.3f, 0.3f, 0.74f, 0.76f, 0.99f, 1.0f}, true, "13.8 kB in 1.00 s",
         {"AR content 0% of 13.8 kB", "AR content 25% of 13.8 kB", "AR content 50% of 13.8 kB",
          "AR content 75% of 13.8 kB", "AR content 100% of 13.8 kB: done, 13.8 kB in 1.00 s"}},
        {"a jump over quarters gives one line", {0.0f, 0.9f}, false, "at 90%",
         {"AR content 0% of 13.8 kB", "AR content 75% of 13.8 kB", "AR content 90% of 13.8 kB: failed, at 90%"}},
        {"out-of-range shares are clamped and never go back", {-1.0f, 0.5f, 0.2f, 7.0f}, true, "13.8 kB in 1.00 s",
         {"AR content 0% of 13.8 kB", "AR content 50% of 13.8 kB", "AR content 75% of 13.8 kB",
          "AR content 100% of 13.8 kB: done, 13.8 kB in 1.00 s"}},
        {"a failure at the very start", {0.0f}, false, "at 0%",
         {"AR content 0% of 13.8 kB", "AR content 0% of 13.8 kB: failed, at 0%"}},
    };
    for (const auto& c : cases) {
        Capture out;
        TerminalProgress progress(out.File(), Mode::Plain);
        for (float f : c.updates) progress.Update(f, 13800);
        EXPECT_TRUE(progress.Running()) << c.name;
        progress.Finish(c.succeeded, c.detail);
        EXPECT_FALSE(progress.Running()) << c.name;
        // The last report of a finished download draws nothing more.
        progress.Update(1.0f, 13800);
        progress.Finish(true, "again");
        std::string text = out.Text();
        // A carriage return belongs to the redrawn bar and would garble a log file.
        EXPECT_EQ(text.find('\r'), std::string::npos) << c.name;
        EXPECT_EQ(SplitLines(text), c.expected) << c.name;
    }
}

TEST(TerminalProgressTest, WithoutASizeThePipeShowsTheShareOnly) {
    Capture out;
    TerminalProgress progress(out.File(), Mode::Plain);
    // With no total there is no "of ..." part, but the quarters work as before, since they depend
    // on the share alone.
    progress.Update(0.0f, std::nullopt);
    progress.Line("[info] a log line");
    progress.Update(0.5f, std::nullopt);
    // Success reports 100% even though the last update said 50%.
    progress.Finish(true, "size unknown in 0.20 s");
    EXPECT_EQ(SplitLines(out.Text()), (std::vector<std::string>{"AR content 0%", "[info] a log line", "AR content 50%",
                                                                "AR content 100%: done, size unknown in 0.20 s"}));
}

TEST(TerminalProgressTest, AQuietRunShowsNoProgressButItsLines) {
    Capture out;
    TerminalProgress progress(out.File(), Mode::Silent);
    progress.Update(0.0f, 100);
    progress.Update(1.0f, 100);
    progress.Finish(true, "100 B in 0.10 s");
    // Silent mode holds back the bar and the end line, but log lines take the same way out and
    // must still appear.
    progress.Line("[error] download failed");
    EXPECT_EQ(out.Text(), "[error] download failed\n");
}

TEST(TerminalProgressTest, OnATerminalTheBarStaysUnderTheLinesAndEndsWithItsState) {
    Capture out;
    TerminalProgress progress(out.File(), Mode::Redraw);
    progress.Line("[info] before");
    progress.Update(0.0f, 2000000);
    progress.Update(0.5f, 2000000);
    // A line written while the bar is up has to clear the bar, print itself and draw the bar again
    // below. The rendered screen shows whether all three happened.
    progress.Line("[info] during");
    Screen mid = Render(out.Text());
    EXPECT_EQ(mid.lines, (std::vector<std::string>{"[info] before", "[info] during"}));
    // The bar has 24 cells, so a half fills 12 and the 0.75 further down fills 18. The percentage
    // is padded to three places to keep the text after it from shifting.
    EXPECT_EQ(mid.current, "AR content [############------------]  50%  1.0 MB of 2.0 MB");

    progress.Update(0.75f, 2000000);
    progress.Finish(false, "75% of 2.0 MB after 3.00 s");
    // Finish closes the bar's line, so later lines go below it and the bar is not drawn again.
    progress.Line("[info] after");
    Screen end = Render(out.Text());
    EXPECT_EQ(end.lines, (std::vector<std::string>{
                             "[info] before", "[info] during",
                             "AR content [##################------]  75%  1.5 MB of 2.0 MB  failed, 75% of 2.0 MB after 3.00 s",
                             "[info] after"}));
    EXPECT_EQ(end.current, "");
}

TEST(TerminalProgressTest, SizesReadInTheirUnit) {
    EXPECT_EQ(TerminalProgress::FormatBytes(0), "0 B");
    EXPECT_EQ(TerminalProgress::FormatBytes(999), "999 B");
    EXPECT_EQ(TerminalProgress::FormatBytes(1000), "1.0 kB");
    // Units step by 1000, not 1024, with one decimal: 13849 bytes are 13.849 kB, shown as 13.8.
    EXPECT_EQ(TerminalProgress::FormatBytes(13849), "13.8 kB");
    // Megabytes are the largest unit, so gigabytes stay in MB. The number also needs more than 32
    // bits.
    EXPECT_EQ(TerminalProgress::FormatBytes(4812345678ull), "4812.3 MB");
    // A share that is not a number is drawn as zero. It needs its own care, because comparisons
    // with it are false and a plain clamp lets it through.
    EXPECT_EQ(TerminalProgress::BarText(std::numeric_limits<float>::quiet_NaN(), std::nullopt),
              "[------------------------]   0%");
}

}  // namespace
