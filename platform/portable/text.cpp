// text.cpp - the status line's font and text drawing of the portable backend.
//
// One face, found through fontconfig (by default "DejaVu Sans", else the sans
// face fontconfig substitutes) and rendered by FreeType with anti-aliasing at
// one pixel size: the size given to portable::SetFontSize, or one chosen from
// the screen height, height / 60 but at least 12 pixels, so that a 4K screen
// (2160 lines) gets a 36-pixel line. Text is UTF-8, the code page of this
// backend's "A" calls; a byte that begins no valid sequence draws as its
// Latin-1 character, so text of another origin still shows.
//
// GetTextMetricsA: tmHeight is the line height, the font's ascent plus
// descent in whole pixels; tmExternalLeading its line gap.
// DrawTextA draws one line, as GDI does for DT_SINGLELINE: the text's own
// cells (its advance width by the line height) are painted, in the background
// colour when the mode is OPAQUE, with the glyphs blended over them in the
// text colour; DT_LEFT, DT_CENTER or DT_RIGHT and DT_TOP, DT_VCENTER or
// DT_BOTTOM place the cells in the rectangle; they are clipped to the
// rectangle unless DT_NOCLIP, and always to the surface. Rendered glyphs are
// cached, so a line costs a fill and a blend of its glyphs' pixels.
#include "platform/platform.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

using namespace plat;

namespace {

constexpr int TRANSPARENT = 1;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_CALCRECT = 0x0400;
constexpr const char* DefaultPattern = "DejaVu Sans";
constexpr int MaxPixelSize = 1024;

struct Glyph {
    bool made;
    int advance;                    // pixels to the next glyph's origin
    int left, top;                  // bitmap origin from the pen, top above the baseline
    int width, rows;
    std::vector<uint8_t> coverage;  // rows * width, 0 to 255
    // The glyph blended over a plain ground, for opaque text that overlaps
    // no other glyph: rows * width pixels, made for one ink and ground.
    std::vector<uint32_t> tile;
    bool tileMade;
    uint32_t tileInk, tileGround;
};

// The font: what was asked for, and what was loaded.
int RequestedSize = 0;
int ScreenHeight = 0;
std::string Pattern = DefaultPattern;
bool FontTried = false;
FT_Library Library = nullptr;
FT_Face Face = nullptr;
int PixelSize = 12;
int Ascent = 10, Descent = 2, LineGap = 0;
Glyph Glyphs[256];                               // U+0000 to U+00FF
std::unordered_map<char32_t, Glyph> OtherGlyphs;  // the rest, as they are drawn

void DropFont() {
    if (Face) FT_Done_Face(Face);
    Face = nullptr;
    FontTried = false;
    OtherGlyphs.clear();
    for (Glyph& g : Glyphs) {
        g.made = false;
        g.tileMade = false;
        g.coverage.clear();
        g.coverage.shrink_to_fit();
        g.tile.clear();
        g.tile.shrink_to_fit();
    }
}

// The font file fontconfig chooses for the pattern; false when none.
bool FindFontFile(const std::string& pattern, std::string* file, int* index) {
    if (!FcInit()) return false;
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!wanted) return false;
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (!match) return false;
    FcChar8* path = nullptr;
    int faceIndex = 0;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
        *index = faceIndex;
    }
    FcPatternDestroy(match);
    return found;
}

// Loads the face at the chosen size once; without a usable font the metrics
// follow the pixel size and no glyph has width, so text draws nothing.
void LoadFont() {
    if (FontTried) return;
    FontTried = true;
    PixelSize = RequestedSize > 0 ? std::min(RequestedSize, MaxPixelSize)
                                  : std::clamp(ScreenHeight / 60, 12, MaxPixelSize);
    Ascent = PixelSize - PixelSize / 5;
    Descent = PixelSize / 5;
    LineGap = 0;
    if (!Library && FT_Init_FreeType(&Library) != 0) {
        Library = nullptr;
        return;
    }
    std::string file;
    int index = 0;
    if (!FindFontFile(Pattern, &file, &index)) return;
    if (FT_New_Face(Library, file.c_str(), index, &Face) != 0) {
        Face = nullptr;
        return;
    }
    FT_Select_Charmap(Face, FT_ENCODING_UNICODE);
    if (FT_Set_Pixel_Sizes(Face, 0, FT_UInt(PixelSize)) != 0) {
        FT_Done_Face(Face);
        Face = nullptr;
        return;
    }
    const FT_Size_Metrics& m = Face->size->metrics;  // 26.6 pixels
    Ascent = int((m.ascender + 63) >> 6);
    Descent = int((-m.descender + 63) >> 6);
    LineGap = std::max(0, int((m.height + 32) >> 6) - (Ascent + Descent));
}

Glyph& GlyphOf(char32_t code) {
    Glyph& g = code < 256 ? Glyphs[code] : OtherGlyphs[code];
    if (g.made) return g;
    g.made = true;
    g.tileMade = false;
    g.advance = g.left = g.top = g.width = g.rows = 0;
    if (!Face || FT_Load_Char(Face, code, FT_LOAD_RENDER) != 0) return g;
    const FT_GlyphSlot slot = Face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.advance = int((slot->advance.x + 32) >> 6);
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
        return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bitmap.width);
    g.rows = int(bitmap.rows);
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int y = 0; y < g.rows; ++y) {
        const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 1;
        for (int x = 0; x < g.width; ++x)
            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] =
                uint8_t(levels == 255 ? row[x] : row[x] * 255u / levels);
    }
    return g;
}

// The clipped intersection, as in the surface: x0 <= x < x1, y0 <= y < y1.
struct Box {
    int x0, y0, x1, y1;
};

bool Intersect(Box* box, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    box->x0 = int(std::max<int64_t>(box->x0, x0));
    box->y0 = int(std::max<int64_t>(box->y0, y0));
    box->x1 = int(std::min<int64_t>(box->x1, x1));
    box->y1 = int(std::min<int64_t>(box->y1, y1));
    return box->x0 < box->x1 && box->y0 < box->y1;
}

// The pixel d covered to a / 255 by ink.
inline uint32_t Blend(uint32_t d, uint32_t ink, unsigned a) {
    const unsigned keep = 255 - a;
    const unsigned r = (((d >> 16) & 0xFF) * keep + ((ink >> 16) & 0xFF) * a + 127) / 255;
    const unsigned g = (((d >> 8) & 0xFF) * keep + ((ink >> 8) & 0xFF) * a + 127) / 255;
    const unsigned b = ((d & 0xFF) * keep + (ink & 0xFF) * a + 127) / 255;
    return (r << 16) | (g << 8) | b;
}

// Blends the glyph with its bitmap's top-left corner at (x, y) over whatever
// the target holds.
void BlendGlyph(const portable::PixelTarget& target, const Glyph& g, int x, int y,
                const Box& clip, uint32_t ink) {
    Box area = clip;
    if (!Intersect(&area, x, y, int64_t(x) + g.width, int64_t(y) + g.rows)) return;
    for (int row = area.y0; row < area.y1; ++row) {
        const uint8_t* cover = g.coverage.data() + size_t(row - y) * size_t(g.width);
        uint32_t* out = target.pixels + size_t(row) * size_t(target.stride);
        for (int col = area.x0; col < area.x1; ++col) {
            const unsigned a = cover[col - x];
            if (a != 0) out[col] = Blend(out[col], ink, a);
        }
    }
}

// Copies the glyph's tile for ink over ground: the same pixels as BlendGlyph
// over a plain ground, by rows of whole pixels.
void CopyGlyph(const portable::PixelTarget& target, Glyph& g, int x, int y, const Box& clip,
               uint32_t ink, uint32_t ground) {
    Box area = clip;
    if (!Intersect(&area, x, y, int64_t(x) + g.width, int64_t(y) + g.rows)) return;
    if (!g.tileMade || g.tileInk != ink || g.tileGround != ground) {
        uint32_t shade[256];
        for (unsigned a = 0; a < 256; ++a) shade[a] = Blend(ground, ink, a);
        g.tile.resize(g.coverage.size());
        for (size_t i = 0; i < g.coverage.size(); ++i) g.tile[i] = shade[g.coverage[i]];
        g.tileMade = true;
        g.tileInk = ink;
        g.tileGround = ground;
    }
    const size_t count = size_t(area.x1 - area.x0);
    for (int row = area.y0; row < area.y1; ++row)
        std::memcpy(target.pixels + size_t(row) * size_t(target.stride) + area.x0,
                    g.tile.data() + size_t(row - y) * size_t(g.width) + size_t(area.x0 - x),
                    count * sizeof(uint32_t));
}

}  // namespace

namespace portable {

// Utf8Decode - the character at a point of a UTF-8 text.
//
// Given:
//    text       the text, not necessarily terminated
//    available  its bytes from text on, at least 1
//
// Returned (function value):
//               the code point of the valid sequence there, or the first
//               byte's Latin-1 value when no valid sequence starts there
//
// Returned:
//    length     the bytes taken: the sequence's length, or 1
//
// Notes:
//    1. Valid means RFC 3629: the shortest form, no surrogates, at most
//       U+10FFFF. A byte after the first is read only while the sequence
//       still holds, so a terminated text is never read past its end.
char32_t Utf8Decode(const char* text, size_t available, size_t* length) {
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    *length = 1;
    const unsigned lead = b[0];
    size_t count;
    char32_t code, least;
    if (lead < 0x80) return lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return lead;
    }
    if (count > available) return lead;
    for (size_t i = 1; i < count; ++i) {
        if ((b[i] & 0xC0) != 0x80) return lead;
        code = (code << 6) | (b[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return lead;
    *length = count;
    return code;
}

// SetFontSize - the status line's font size.
//
// Given:
//    pixelSize     the size, pixels; 0 chooses one from the screen height
//    screenHeight  the screen's height, pixels
void SetFontSize(int pixelSize, int screenHeight) {
    RequestedSize = std::max(pixelSize, 0);
    ScreenHeight = std::max(screenHeight, 0);
    DropFont();
}

// SetFontPattern - the status line's font.
//
// Given:
//    pattern  a fontconfig pattern; null or empty: "DejaVu Sans"
void SetFontPattern(const char* pattern) {
    Pattern = pattern && *pattern ? pattern : DefaultPattern;
    DropFont();
}

}  // namespace portable

namespace plat {

const char* CharNextA(const char* text) {
    if (text == nullptr || *text == '\0') return text;
    // A terminator ends every sequence early, so four bytes are never read
    // past it.
    return text + portable::Utf8Length(text, 4);
}

int GetTextMetricsA(Surface surface, TextMetric* metric) {
    if (!portable::LiveSurface(surface) || !metric) return 0;
    LoadFont();
    metric->tmHeight = Ascent + Descent;
    metric->tmExternalLeading = LineGap;
    return 1;
}

int SetBkMode(Surface surface, int mode) {
    SurfaceTag* s = portable::LiveSurface(surface);
    if (!s || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    const int previous = s->bkMode;
    s->bkMode = mode;
    return previous;
}

ColorRef SetBkColor(Surface surface, ColorRef color) {
    SurfaceTag* s = portable::LiveSurface(surface);
    if (!s) return CLR_INVALID;
    const ColorRef previous = s->bkColor;
    s->bkColor = color & 0x00FFFFFFu;
    return previous;
}

ColorRef SetTextColor(Surface surface, ColorRef color) {
    SurfaceTag* s = portable::LiveSurface(surface);
    if (!s) return CLR_INVALID;
    const ColorRef previous = s->textColor;
    s->textColor = color & 0x00FFFFFFu;
    return previous;
}

int DrawTextA(Surface surface, const char* text, int length, Rect* rect, unsigned format) {
    SurfaceTag* s = portable::LiveSurface(surface);
    if (!s || !text || !rect) return 0;
    if (length < 0) length = int(std::strlen(text));
    LoadFont();
    int64_t width = 0;
    for (size_t i = 0, n = 1; i < size_t(length); i += n)
        width += GlyphOf(portable::Utf8Decode(text + i, size_t(length) - i, &n)).advance;
    const int height = Ascent + Descent;

    int64_t left = rect->left;
    if (format & DT_CENTER) left = rect->left + (int64_t(rect->right) - rect->left - width) / 2;
    else if (format & DT_RIGHT) left = rect->right - width;
    int64_t top = rect->top;
    if (format & DT_BOTTOM) top = int64_t(rect->bottom) - height;
    else if (format & DT_VCENTER) top = rect->top + (int64_t(rect->bottom) - rect->top - height) / 2;
    const int result = (format & (DT_BOTTOM | DT_VCENTER)) ? int(top + height - rect->top) : height;
    if (format & DT_CALCRECT) {
        rect->right = int(rect->left + width);
        rect->bottom = rect->top + height;
        return height;
    }

    const portable::PixelTarget target = portable::TargetOf(surface);
    Box clip{0, 0, target.width, target.height};
    if (!(format & DT_NOCLIP) && !Intersect(&clip, rect->left, rect->top, rect->right, rect->bottom))
        return result;
    if (!Intersect(&clip, left, top, left + width, top + height)) return result;

    const bool opaque = s->bkMode == OPAQUE;
    const uint32_t ground = portable::PixelOf(s->bkColor);
    if (opaque) {
        for (int y = clip.y0; y < clip.y1; ++y)
            std::fill_n(target.pixels + size_t(y) * size_t(target.stride) + clip.x0,
                        clip.x1 - clip.x0, ground);
    }
    // Over the plain ground a glyph is copied from its tile, unless its bitmap
    // reaches into the previous one's, where it is blended.
    const uint32_t ink = portable::PixelOf(s->textColor);
    const int64_t baseline = top + Ascent;
    int64_t pen = left;
    int64_t inkRight = INT64_MIN;
    for (size_t i = 0, n = 1; i < size_t(length); i += n) {
        Glyph& g = GlyphOf(portable::Utf8Decode(text + i, size_t(length) - i, &n));
        const int64_t x = pen + g.left;
        if (g.width > 0 && x < clip.x1 && x + g.width > clip.x0) {
            if (opaque && x >= inkRight)
                CopyGlyph(target, g, int(x), int(baseline - g.top), clip, ink, ground);
            else
                BlendGlyph(target, g, int(x), int(baseline - g.top), clip, ink);
        }
        if (g.width > 0) inkRight = std::max(inkRight, x + g.width);
        pen += g.advance;
    }
    portable::AddDamage(surface, clip.x0, clip.y0, clip.x1, clip.y1);
    return result;
}

}  // namespace plat
