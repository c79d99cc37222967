#pragma once
// The fonts the screen renderer lays text out with: a font configuration of its own that knows
// only the given font files (the packaged DejaVu families, which cover Latin with its diacritics
// and Cyrillic), never the fonts a machine happens to have, so that the same text gives the same
// pixels on every machine with the same packages. Glyphs are drawn unhinted with grey
// antialiasing, for the same reason.
//
// A file that is missing is logged ("[RENDER] font file missing: PATH") and left out; when none of
// the files is there, the system's fonts are used so that text still shows (logged as well).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct _PangoFontMap;
struct _PangoContext;

namespace eng {

class PinnedFonts {
public:
    // The families the default files give.
    static constexpr const char* kSans = "DejaVu Sans";
    static constexpr const char* kSerif = "DejaVu Serif";

    // The DejaVu Sans and Serif files (regular and bold) of fonts-dejavu-core.
    static std::vector<std::filesystem::path> DefaultFiles();

    explicit PinnedFonts(const std::vector<std::filesystem::path>& files = DefaultFiles(),
                         std::string defaultFamily = kSans);
    ~PinnedFonts();
    PinnedFonts(const PinnedFonts&) = delete;
    PinnedFonts& operator=(const PinnedFonts&) = delete;

    // The family of a text that names none.
    const std::string& DefaultFamily() const { return defaultFamily; }
    // Whether only the given files are used (false: the system's fonts stand in).
    bool Pinned() const { return pinned; }
    // The files that were loaded.
    const std::vector<std::filesystem::path>& Files() const { return loaded; }

    // How many characters of `text` no font of `family` has a glyph for (drawn as boxes).
    int MissingGlyphs(const std::string& text, const std::string& family) const;

    // A new Pango context on these fonts with the pinned glyph options; the caller unrefs it.
    _PangoContext* NewContext() const;

private:
    _PangoFontMap* fontMap = nullptr;
    std::string defaultFamily;
    bool pinned = false;
    std::vector<std::filesystem::path> loaded;
};

}  // namespace eng
