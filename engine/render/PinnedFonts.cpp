#include "engine/render/PinnedFonts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <map>
#include <mutex>
#include <string>

#include "engine/core/Log.h"

// Fontconfig keeps what it parses of a font file (patterns, language and character sets) in caches
// of its own that it never frees; the leak checker of sanitizer builds is told so. (Only a
// sanitizer runtime calls this.)
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Pango matches fonts on a thread of its own, and fontconfig's caches are shared with it without
// the locks the race checker can see; those races are inside the two libraries.
extern "C" const char* __tsan_default_suppressions();
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:FcFontSetMatch\n";
}

namespace eng {

std::vector<std::filesystem::path> PinnedFonts::DefaultFiles() {
    const std::filesystem::path folder = "/usr/share/fonts/truetype/dejavu";
    return {folder / "DejaVuSans.ttf", folder / "DejaVuSans-Bold.ttf", folder / "DejaVuSerif.ttf",
            folder / "DejaVuSerif-Bold.ttf"};
}

namespace {

// One font map per set of files for the whole process: Pango and fontconfig keep caches tied to a
// font map that they never give back, so making one per renderer would lose memory each time.
struct PinnedFontMaps {
    std::mutex mutex;
    std::map<std::string, PangoFontMap*> maps;  // by the files' paths joined
};

PinnedFontMaps& PinnedFontRegistry() {
    static auto* registry = new PinnedFontMaps();  // never destroyed: the maps live as long as the process
    return *registry;
}

}  // namespace

PinnedFonts::PinnedFonts(const std::vector<std::filesystem::path>& files, std::string defaultFamilyIn)
    : defaultFamily(std::move(defaultFamilyIn)) {
    for (const auto& file : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            Log::Warning("[RENDER] font file missing: {}", file.string());
            continue;
        }
        loaded.push_back(file);
    }
    std::string key;
    for (const auto& file : loaded) key.append(file.string()).push_back('\n');
    auto& registry = PinnedFontRegistry();
    std::lock_guard lock(registry.mutex);
    auto& map = registry.maps[key];
    if (!map) {
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!loaded.empty()) {
            FcConfig* config = FcConfigCreate();
            for (const auto& file : loaded)
                if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())))
                    Log::Warning("[RENDER] the font file {} cannot be read", file.string());
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
            FcConfigDestroy(config);  // the font map holds its own reference
        }
    }
    fontMap = PANGO_FONT_MAP(g_object_ref(map));
    pinned = !loaded.empty();
    if (!pinned)
        Log::Warning("[RENDER] none of the {} font files is there: text is drawn with the system's fonts",
                     files.size());
}

PinnedFonts::~PinnedFonts() {
    if (fontMap) g_object_unref(fontMap);
}

_PangoContext* PinnedFonts::NewContext() const {
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 96);
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

int PinnedFonts::MissingGlyphs(const std::string& text, const std::string& family) const {
    PangoContext* context = NewContext();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string(family.c_str());
    pango_font_description_set_absolute_size(description, 20 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int missing = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    g_object_unref(context);
    return missing;
}

}  // namespace eng
