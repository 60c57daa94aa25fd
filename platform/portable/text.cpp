// text.cpp - the fonts and text drawing of the portable backend.
//
// A font is one face, found through fontconfig and rendered by FreeType with
// anti-aliasing at one pixel size. The stock font, which every surface has
// until another is selected, is the status line's: "DejaVu Sans" (or the
// pattern given to portable::SetFontPattern; else the sans face fontconfig
// substitutes) at the size given to portable::SetFontSize, or one chosen
// from the screen height, height / 60 but at least 12 pixels, so that a 4K
// screen (2160 lines) gets a 36-pixel line. CreateFontA makes others: its
// face name is a fontconfig pattern (empty: the stock font's), and of its
// arguments only the height counts, as GDI reads it: above 0 the cell height
// (the largest size whose ascent plus descent fits), below 0 the pixel size,
// 0 the stock font's size. Text is UTF-8, the code page of this backend's
// "A" calls; a byte that begins no valid sequence draws as its Latin-1
// character, so text of another origin still shows.
//
// GetTextMetricsA: tmHeight is the line height, the font's ascent plus
// descent in whole pixels; tmExternalLeading its line gap. GetTextFaceA
// gives the pattern the font was made from.
// DrawTextA draws one line, as GDI does for DT_SINGLELINE: the text's own
// cells (its advance width by the line height) are painted, in the background
// colour when the mode is OPAQUE, with the glyphs blended over them in the
// text colour; DT_LEFT, DT_CENTER or DT_RIGHT and DT_TOP, DT_VCENTER or
// DT_BOTTOM place the cells in the rectangle; they are clipped to the
// rectangle unless DT_NOCLIP, and always to the surface. Rendered glyphs are
// cached per font, so a line costs a fill and a blend of its glyphs' pixels.
// The stock font renders its glyphs as they are first drawn and keeps each
// one blended for the last colours it was drawn in; a font of CreateFontA
// renders all its glyphs when it is first used and blends them at every
// drawing, so that its memory stays as it was made for as long as it lives.
#include "platform/platform.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

using namespace plat;

namespace {

constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr const char* DefaultPattern = "DejaVu Sans";
constexpr int MaxPixelSize = 1024;

struct Glyph {
    bool made;
    int advance;                    // pixels to the next glyph's origin
    int left, top;                  // bitmap origin from the pen, top above the baseline
    int width, rows;
    std::vector<uint8_t> coverage;  // rows * width, 0 to 255
    // The covered pixels, for blending a glyph drawn whole: each as
    // row << 16 | column of the bitmap, those of full coverage apart and the
    // others with their coverage in partCover. Unlisted: coverage alone.
    bool listed;
    std::vector<uint32_t> solid, part;
    std::vector<uint8_t> partCover;
    // The glyph blended over a plain ground, for opaque text that overlaps
    // no other glyph: rows * width pixels, made for one ink and ground.
    std::vector<uint32_t> tile;
    bool tileMade;
    uint32_t tileInk, tileGround;
};

}  // namespace

namespace plat {

struct FontTag {
    bool stock;                     // the stock font: sized by SetFontSize
    int height;                     // CreateFontA's height
    std::string pattern;            // fontconfig pattern
    int selections;                 // surfaces holding it
    bool tried;                     // loaded, or found unloadable
    FT_Face face;                   // none when no font could be loaded
    int pixelSize;
    int ascent, descent, lineGap;
    Glyph glyphs[256];                               // U+0000 to U+00FF
    std::unordered_map<char32_t, Glyph> otherGlyphs;  // the rest, as they are drawn
};

}  // namespace plat

namespace {

// The stock font's size: what was asked for, and the screen it is for.
int RequestedSize = 0;
int ScreenHeight = 0;
FT_Library Library = nullptr;
FontTag StockFont{true, 0, DefaultPattern, 0, false, nullptr, 12, 10, 2, 0, {}, {}};
std::unordered_set<const FontTag*> Fonts;  // made by CreateFontA and not deleted

void DropFont(FontTag* font) {
    if (font->face) FT_Done_Face(font->face);
    font->face = nullptr;
    font->tried = false;
    font->otherGlyphs.clear();
    for (Glyph& g : font->glyphs) {
        g.made = false;
        g.tileMade = false;
        g.listed = false;
        g.coverage.clear();
        g.coverage.shrink_to_fit();
        g.solid.clear();
        g.solid.shrink_to_fit();
        g.part.clear();
        g.part.shrink_to_fit();
        g.partCover.clear();
        g.partCover.shrink_to_fit();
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

int StockPixelSize() {
    return RequestedSize > 0 ? std::min(RequestedSize, MaxPixelSize)
                             : std::clamp(ScreenHeight / 60, 12, MaxPixelSize);
}

// The metrics a font has without a face: the cell is the pixel size.
void PlainMetrics(FontTag* font, int pixelSize) {
    font->pixelSize = pixelSize;
    font->ascent = pixelSize - pixelSize / 5;
    font->descent = pixelSize / 5;
    font->lineGap = 0;
}

// Sets the face to a pixel size and takes its metrics; false when FreeType
// refuses the size.
bool SetPixelSize(FontTag* font, int pixelSize) {
    if (FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(pixelSize)) != 0) return false;
    const FT_Size_Metrics& m = font->face->size->metrics;  // 26.6 pixels
    font->pixelSize = pixelSize;
    font->ascent = int((m.ascender + 63) >> 6);
    font->descent = int((-m.descender + 63) >> 6);
    font->lineGap = std::max(0, int((m.height + 32) >> 6) - (font->ascent + font->descent));
    return true;
}

Glyph& GlyphOf(FontTag* font, char32_t code);

// Loads the face at its size once; without a usable font the metrics follow
// the pixel size and no glyph has width, so text draws nothing.
void LoadFont(FontTag* font) {
    if (font->tried) return;
    font->tried = true;
    int size = StockPixelSize();
    if (!font->stock && font->height < 0) size = int(std::min<int64_t>(-int64_t(font->height), MaxPixelSize));
    if (!font->stock && font->height > 0) size = std::min(font->height, MaxPixelSize);
    PlainMetrics(font, size);
    if (!Library && FT_Init_FreeType(&Library) != 0) {
        Library = nullptr;
        return;
    }
    std::string file;
    int index = 0;
    if (!FindFontFile(font->pattern, &file, &index)) return;
    if (FT_New_Face(Library, file.c_str(), index, &font->face) != 0) {
        font->face = nullptr;
        return;
    }
    FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    if (!font->stock && font->height > 0) {
        // A cell height: the largest size whose ascent and descent fit in it,
        // searched from the face's design proportions.
        const int cell = size;
        const FT_Face f = font->face;
        const int64_t designCell = int64_t(f->ascender) - f->descender;
        if (FT_IS_SCALABLE(f) && designCell > 0)
            size = int(std::clamp<int64_t>(int64_t(cell) * f->units_per_EM / designCell, 1,
                                           MaxPixelSize));
        auto fits = [&](int pixels) {
            return SetPixelSize(font, pixels) && font->ascent + font->descent <= cell;
        };
        while (size > 1 && !fits(size)) --size;
        while (size < MaxPixelSize && fits(size + 1)) ++size;
    }
    if (SetPixelSize(font, size)) {
        if (!font->stock)
            for (unsigned code = 1; code < 256; ++code) GlyphOf(font, code);
        return;
    }
    FT_Done_Face(font->face);
    font->face = nullptr;
    PlainMetrics(font, size);
}

// The glyph of a code point, made on first use. Without the memory for its
// bitmap it is drawn as nothing this time (its advance kept) and made again
// the next; without the memory for its pixel lists its rows are scanned;
// without the memory to keep a glyph beyond Latin-1 at all, it is nothing.
Glyph& GlyphOf(FontTag* font, char32_t code) {
    Glyph* kept = code < 256 ? &font->glyphs[code] : nullptr;
    if (kept == nullptr) {
        try {
            kept = &font->otherGlyphs[code];
        } catch (const std::bad_alloc&) {
            static Glyph none{};  // no room to keep it: nothing drawn, no advance
            none = Glyph{};
            return none;
        }
    }
    Glyph& g = *kept;
    if (g.made) return g;
    g.tileMade = false;
    g.listed = false;
    g.advance = g.left = g.top = g.width = g.rows = 0;
    if (!font->face || FT_Load_Char(font->face, code, FT_LOAD_RENDER) != 0) {
        g.made = true;
        return g;
    }
    const FT_GlyphSlot slot = font->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.advance = int((slot->advance.x + 32) >> 6);
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) {
        g.made = true;
        return g;
    }
    try {
        g.coverage.resize(size_t(bitmap.width) * size_t(bitmap.rows));
    } catch (const std::bad_alloc&) {
        g.coverage = {};
        return g;
    }
    g.made = true;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bitmap.width);
    g.rows = int(bitmap.rows);
    for (int y = 0; y < g.rows; ++y) {
        const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 1;
        for (int x = 0; x < g.width; ++x)
            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] =
                uint8_t(levels == 255 ? row[x] : row[x] * 255u / levels);
    }
    // The covered pixels listed, when a row and a column fit in 16 bits each
    // (any glyph of a usable size).
    if (g.width <= 0xFFFF && g.rows <= 0xFFFF) try {
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const uint8_t a = g.coverage[size_t(y) * size_t(g.width) + size_t(x)];
                const uint32_t at = uint32_t(y) << 16 | uint32_t(x);
                if (a == 255) {
                    g.solid.push_back(at);
                } else if (a != 0) {
                    g.part.push_back(at);
                    g.partCover.push_back(a);
                }
            }
        }
        g.solid.shrink_to_fit();
        g.part.shrink_to_fit();
        g.partCover.shrink_to_fit();
        g.listed = true;
    } catch (const std::bad_alloc&) {
        g.solid = {};
        g.part = {};
        g.partCover = {};
    }
    return g;
}

// The glyph of the character at text[i] (length bytes in all) and, in n,
// the bytes it takes: a plain ASCII byte and a glyph made already found
// without a call.
inline Glyph& GlyphAt(FontTag* font, const char* text, size_t i, size_t length, size_t* n) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 && font->glyphs[byte].made) {
        *n = 1;
        return font->glyphs[byte];
    }
    return GlyphOf(font, portable::Utf8Decode(text + i, length - i, n));
}

FontTag* LiveFont(Font font) {
    if (font == &StockFont) return &StockFont;
    return font && Fonts.count(font) ? font : nullptr;
}

// The font a surface draws with, loaded.
FontTag* FontOf(const SurfaceTag* s) {
    FontTag* font = s->font ? s->font : &StockFont;
    LoadFont(font);
    return font;
}

// The clipped intersection, as in the surface: x0 <= x < x1, y0 <= y < y1.
struct Box {
    int x0, y0, x1, y1;
};

inline bool Intersect(Box* box, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    box->x0 = int(std::max<int64_t>(box->x0, x0));
    box->y0 = int(std::max<int64_t>(box->y0, y0));
    box->x1 = int(std::min<int64_t>(box->x1, x1));
    box->y1 = int(std::min<int64_t>(box->y1, y1));
    return box->x0 < box->x1 && box->y0 < box->y1;
}

// The pixel d covered to a / 255 by ink: each channel (d * (255 - a) +
// ink * a) / 255, rounded to nearest. Red and blue are worked side by side in
// the 16-bit halves of one word (no half exceeds 65407), and x / 255 is
// (x + 1 + (x >> 8)) >> 8, exact for every sum that can arise.
inline uint32_t Blend(uint32_t d, uint32_t ink, unsigned a) {
    const uint32_t keep = 255 - a;
    uint32_t rb = (d & 0xFF00FFu) * keep + (ink & 0xFF00FFu) * a + 0x7F007Fu;
    rb = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    uint32_t g = ((d >> 8) & 0xFFu) * keep + ((ink >> 8) & 0xFFu) * a + 0x7Fu;
    g = (g + 1 + (g >> 8)) >> 8;
    return rb | (g << 8);
}

// Blends the glyph with its bitmap's top-left corner at (x, y) over whatever
// the target holds. Drawn whole, only its listed pixels are visited: the
// fully covered ones take the ink itself, and one that is the ink already
// stays so whatever its coverage (an outline drawn as the text moved a pixel
// around mostly falls on its own earlier copies). Cut by the clip, its rows
// are scanned.
void BlendGlyph(const portable::PixelTarget& target, const Glyph& g, int x, int y,
                const Box& clip, uint32_t ink) {
    Box area = clip;
    if (!Intersect(&area, x, y, int64_t(x) + g.width, int64_t(y) + g.rows)) return;
    const size_t stride = size_t(target.stride);
    if (g.listed && area.x0 == x && area.y0 == y && area.x1 - x == g.width && area.y1 - y == g.rows) {
        uint32_t* origin = target.pixels + size_t(y) * stride + size_t(x);
        for (const uint32_t at : g.solid) origin[(at >> 16) * stride + (at & 0xFFFFu)] = ink;
        for (size_t i = 0; i < g.part.size(); ++i) {
            uint32_t* out = origin + (g.part[i] >> 16) * stride + (g.part[i] & 0xFFFFu);
            if (*out != ink) *out = Blend(*out, ink, g.partCover[i]);
        }
        return;
    }
    for (int row = area.y0; row < area.y1; ++row) {
        const uint8_t* cover = g.coverage.data() + size_t(row - y) * size_t(g.width);
        uint32_t* out = target.pixels + size_t(row) * stride;
        for (int col = area.x0; col < area.x1; ++col) {
            const unsigned a = cover[col - x];
            if (a != 0) out[col] = Blend(out[col], ink, a);
        }
    }
}

// Copies the glyph's tile for ink over ground: the same pixels as BlendGlyph
// over a plain ground, by rows of whole pixels. Without the memory for the
// tile the glyph is blended instead.
void CopyGlyph(const portable::PixelTarget& target, Glyph& g, int x, int y, const Box& clip,
               uint32_t ink, uint32_t ground) {
    Box area = clip;
    if (!Intersect(&area, x, y, int64_t(x) + g.width, int64_t(y) + g.rows)) return;
    if (!g.tileMade || g.tileInk != ink || g.tileGround != ground) {
        uint32_t shade[256];
        for (unsigned a = 0; a < 256; ++a) shade[a] = Blend(ground, ink, a);
        g.tileMade = false;
        try {
            g.tile.resize(g.coverage.size());
        } catch (const std::bad_alloc&) {
            BlendGlyph(target, g, x, y, clip, ink);
            return;
        }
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

// SetFontSize - the stock font's size.
//
// Given:
//    pixelSize     the size, pixels; 0 chooses one from the screen height
//    screenHeight  the screen's height, pixels
void SetFontSize(int pixelSize, int screenHeight) {
    RequestedSize = std::max(pixelSize, 0);
    ScreenHeight = std::max(screenHeight, 0);
    DropFont(&StockFont);
}

// SetFontPattern - the stock font's face.
//
// Given:
//    pattern  a fontconfig pattern; null or empty: "DejaVu Sans"
void SetFontPattern(const char* pattern) {
    StockFont.pattern = pattern && *pattern ? pattern : DefaultPattern;
    DropFont(&StockFont);
}

// ReleaseSurfaceFont - a surface that goes away lets go of its font.
void ReleaseSurfaceFont(SurfaceTag* surface) {
    if (surface->font) surface->font->selections--;
    surface->font = nullptr;
}

}  // namespace portable

namespace plat {

const char* CharNextA(const char* text) {
    if (text == nullptr || *text == '\0') return text;
    // A terminator ends every sequence early, so four bytes are never read
    // past it.
    return text + portable::Utf8Length(text, 4);
}

Font CreateFontA(int height, int width, int escapement, int orientation, int weight,
                 uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                 uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                 uint32_t pitchAndFamily, const char* faceName) {
    // Only the height and the face are honoured (the file's comment).
    (void)width, (void)escapement, (void)orientation, (void)weight, (void)italic;
    (void)underline, (void)strikeOut, (void)charSet, (void)outPrecision, (void)clipPrecision;
    (void)quality, (void)pitchAndFamily;
    FontTag* font = new (std::nothrow) FontTag{};
    if (!font) return nullptr;
    font->stock = false;
    font->height = height;
    font->pattern = faceName && *faceName ? faceName : StockFont.pattern;
    Fonts.insert(font);
    portable::AddLiveObjects(1);
    return font;
}

// The stock font stands for "no font selected": selecting it back gives the
// surface its own font again.
Font SelectObject(Surface surface, Font font) {
    SurfaceTag* s = portable::LiveSurface(surface);
    FontTag* f = LiveFont(font);
    if (!s || !f) return nullptr;
    Font previous = s->font ? s->font : &StockFont;
    if (s->font) s->font->selections--;
    s->font = f == &StockFont ? nullptr : f;
    if (s->font) s->font->selections++;
    return previous;
}

// Deleting the stock font does nothing and succeeds; a font still selected
// into a surface is not deleted (the result is 0).
int DeleteObject(Font font) {
    FontTag* f = LiveFont(font);
    if (!f) return 0;
    if (f == &StockFont) return 1;
    if (f->selections > 0) return 0;
    DropFont(f);
    Fonts.erase(f);
    portable::AddLiveObjects(-1);
    delete f;
    return 1;
}

int GetTextMetricsA(Surface surface, TextMetric* metric) {
    SurfaceTag* s = portable::LiveSurface(surface);
    if (!s || !metric) return 0;
    const FontTag* font = FontOf(s);
    metric->tmHeight = font->ascent + font->descent;
    metric->tmExternalLeading = font->lineGap;
    return 1;
}

// The characters copied, the terminator included; without a buffer, those
// the whole name needs.
int GetTextFaceA(Surface surface, int size, char* out) {
    SurfaceTag* s = portable::LiveSurface(surface);
    if (!s) return 0;
    const std::string& name = (s->font ? s->font : &StockFont)->pattern;
    if (!out) return int(name.size()) + 1;
    if (size <= 0) return 0;
    const size_t n = std::min(name.size(), size_t(size) - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
    return int(n) + 1;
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
    FontTag* font = FontOf(s);
    int64_t width = 0;
    for (size_t i = 0, n = 1; i < size_t(length); i += n)
        width += GlyphAt(font, text, i, size_t(length), &n).advance;
    const int height = font->ascent + font->descent;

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
    // Over the plain ground a glyph of the stock font is copied from its
    // tile, unless its bitmap reaches into the previous one's; every other
    // glyph is blended.
    const uint32_t ink = portable::PixelOf(s->textColor);
    const int64_t baseline = top + font->ascent;
    int64_t pen = left;
    int64_t inkRight = INT64_MIN;
    for (size_t i = 0, n = 1; i < size_t(length); i += n) {
        Glyph& g = GlyphAt(font, text, i, size_t(length), &n);
        const int64_t x = pen + g.left;
        if (g.width > 0 && x < clip.x1 && x + g.width > clip.x0) {
            if (opaque && x >= inkRight && font->stock)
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
