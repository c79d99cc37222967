#pragma once
// The AR content download as the terminal shows it. On a terminal one bar line is redrawn in
// place and every other line is printed above it, so the bar is never torn; elsewhere (a pipe, a
// CI log) a plain line at the start, at every quarter and at the end; or nothing at all.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace guidehost {

class TerminalProgress {
public:
    enum class Mode { Redraw, Plain, Silent };

    // Redraw on a terminal, Plain elsewhere, Silent when `quiet`.
    static Mode ModeFor(std::FILE* out, bool quiet);

    TerminalProgress(std::FILE* out, Mode mode);

    // Prints a whole line; a bar on screen is redrawn under it.
    void Line(std::string_view text);
    // The download's share, 0 to 1; `totalBytes` when the size is known.
    void Update(float fraction, std::optional<std::uint64_t> totalBytes);
    // Ends the bar with its final state; later updates are ignored until the next download.
    void Finish(bool succeeded, std::string_view detail);
    bool Running() const { return running; }

    // "[######--------------]  30%  1.2 of 4.0 MB"
    static std::string BarText(float fraction, std::optional<std::uint64_t> totalBytes);
    // "950 B", "12.3 kB", "4.8 MB"
    static std::string FormatBytes(std::uint64_t bytes);

private:
    void Draw();
    void Erase();

    std::FILE* out;
    Mode mode;
    bool running = false;
    bool drawn = false;
    bool finished = false;
    float fraction = 0;
    std::optional<std::uint64_t> totalBytes;
    std::string lastBar;
    int nextQuarter = 0;  // the next plain line: 0 for 0 %, 1 for 25 %, ...
};

}  // namespace guidehost
