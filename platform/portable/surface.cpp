// surface.cpp - software windows, surfaces, bitmaps, pens, brushes,
// palettes and icons of the portable backend, drawing by GDI's pixel rules.
// The device-independent bitmaps' calls are in dib.cpp, the memory blocks in
// memory.cpp.
//
// Pixels are 32-bit, 0x00RRGGBB, whatever depth the display reports. The
// rules reproduced, each as GDI draws on a 32-bit surface (and checked against
// it by the shared pixel tests):
//   FillRect       right and bottom edges excluded; a rectangle whose right
//                  lies left of its left covers right + 1 to left (likewise
//                  bottom and top); clipped to the surface.
//   BitBlt         SRCCOPY clipped to both surfaces (pixels whose source lies
//                  outside the source stay as they were); DSTINVERT
//                  complements red, green and blue; BLACKNESS, WHITENESS.
//   Polyline       1-pixel lines, the final point not drawn (see DrawLine).
//   StretchDIBits  see dib.cpp.
//   Palettes       each palette index shows its entry's RGB, as a 32-bit
//                  display shows it.
//   DrawIcon       AND mask, then XOR colour, clipped to the surface.
// The pixel loops run row by row over precomputed column maps and 32-bit
// colour lookups, with no calls per pixel, so that the compiler vectorises
// what it can; a window also remembers which part of each row may differ from
// the row's last fill, so clearing it rewrites only that. A full-screen clear,
// a stretch of the 2048 by 1024 picture and an inversion of the whole map
// each cost a small part of a relayout.
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/portable/embedded.h"
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

using namespace plat;
using portable::ClipToTarget;
using portable::Span;

namespace {

constexpr int PS_NULL = 5;
constexpr int NULL_BRUSH = 5;
constexpr int BLACKONWHITE = 1;
constexpr uint32_t WHITENESS = 0x00FF0062;
constexpr int MaxSide = 65535;       // larger bitmaps and windows are refused

// ---------------------------------------------------------------------------
// The record of live handles.

enum Kind { KindWindow, KindSurface, KindBitmap, KindPen, KindBrush, KindPalette,
            KindIcon };

struct HandleRecord {
    Kind kind;
    bool counted;  // counts in LiveObjectCount
};

std::unordered_map<const void*, HandleRecord> Handles;
int LiveObjects = 0;
int DisplayDepth = 32;

void Record(const void* handle, Kind kind, bool counted) {
    Handles[handle] = HandleRecord{kind, counted};
    if (counted) ++LiveObjects;
}

void Forget(const void* handle) {
    auto found = Handles.find(handle);
    if (found == Handles.end()) return;
    if (found->second.counted) --LiveObjects;
    Handles.erase(found);
}

bool IsLive(const void* handle, Kind kind) {
    if (!handle) return false;
    auto found = Handles.find(handle);
    return found != Handles.end() && found->second.kind == kind;
}

// ---------------------------------------------------------------------------
// Stock objects: never deleted, shared by every surface.

BrushTag StockBrushes[6];   // WHITE, LTGRAY, GRAY, DKGRAY, BLACK, NULL
PenTag StockBlackPen;
BitmapTag StockBitmap;      // the 1 by 1 bitmap of a new memory surface
PaletteTag DefaultPalette;  // the 20 static colours
SurfaceTag DisplaySurface;  // GetDC(0): the display, without pixels
bool StockMade = false;

bool IsStock(const void* handle) {
    if (handle == &StockBlackPen || handle == &StockBitmap || handle == &DefaultPalette)
        return true;
    for (const BrushTag& brush : StockBrushes)
        if (handle == &brush) return true;
    return false;
}

void MakePalettePixels(PaletteTag* palette) {
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = palette->entries[i];
        palette->pixels[i] = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    }
}

void InitialiseSurface(SurfaceTag* surface) {
    surface->bitmap = nullptr;
    surface->pen = &StockBlackPen;
    surface->brush = &StockBrushes[0];
    surface->palette = &DefaultPalette;
    surface->stretchMode = BLACKONWHITE;
    surface->bkMode = OPAQUE;
    surface->bkColor = Rgb(255, 255, 255);
    surface->textColor = Rgb(0, 0, 0);
    surface->font = nullptr;
}

void MakeStockObjects() {
    if (StockMade) return;
    StockMade = true;
    const uint32_t greys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    for (int i = 0; i < 6; ++i) {
        StockBrushes[i].hollow = (i == NULL_BRUSH);
        StockBrushes[i].pixel = i < 5 ? greys[i] : 0;
        StockBrushes[i].selections = 0;
        Record(&StockBrushes[i], KindBrush, false);
    }
    StockBlackPen = PenTag{PS_SOLID, 0, 0};
    Record(&StockBlackPen, KindPen, false);
    StockBitmap.width = 1;
    StockBitmap.height = 1;
    StockBitmap.pixels.assign(1, 0);
    StockBitmap.selectedInto = nullptr;
    Record(&StockBitmap, KindBitmap, false);
    static const uint8_t statics[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    DefaultPalette = PaletteTag{};
    DefaultPalette.count = 20;
    for (int i = 0; i < 20; ++i)
        DefaultPalette.entries[i] = PaletteEntry{statics[i][0], statics[i][1], statics[i][2], 0};
    MakePalettePixels(&DefaultPalette);
    Record(&DefaultPalette, KindPalette, false);
    DisplaySurface = SurfaceTag{};
    InitialiseSurface(&DisplaySurface);
    Record(&DisplaySurface, KindSurface, false);
}

WindowTag* LiveWindow(Window window) {
    return IsLive(window, KindWindow) ? window : nullptr;
}

// Allocates the pixels of a width by height framebuffer, black; false when
// the memory cannot be had.
bool AllocatePixels(PixelVector* pixels, int width, int height) {
    try {
        PixelVector fresh;
        fresh.resize(size_t(width) * size_t(height));  // zeroed: black
        pixels->swap(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        PixelVector().swap(*pixels);
        return false;
    }
}

// The pixel loops below work in blocks of eight pixels, whose fixed length
// lets the vectoriser turn each block into whole-register operations at the
// optimiser's cheapest setting; the rest of a row goes pixel by pixel.
constexpr size_t Block = 8;

void FillPixels(uint32_t* __restrict start, size_t count, uint32_t pixel) {
    if (pixel == 0) {
        std::memset(start, 0, count * sizeof(uint32_t));
        return;
    }
    size_t i = 0;
    for (; i + Block <= count; i += Block)
        for (size_t k = 0; k < Block; ++k) start[i + k] = pixel;
    for (; i < count; ++i) start[i] = pixel;
}

void FillSpan(const portable::PixelTarget& target, const Span& span, uint32_t pixel) {
    const size_t width = size_t(span.x1 - span.x0);
    if (span.x0 == 0 && width == size_t(target.stride)) {
        FillPixels(target.pixels + size_t(span.y0) * size_t(target.stride),
                   width * size_t(span.y1 - span.y0), pixel);
        return;
    }
    for (int y = span.y0; y < span.y1; ++y)
        FillPixels(target.pixels + size_t(y) * size_t(target.stride) + span.x0, width, pixel);
}

void Damage(WindowTag* w, int left, int top, int right, int bottom) {
    if (left >= right || top >= bottom) return;
    if (!w->damaged) {
        w->damage = Rect{left, top, right, bottom};
        w->damaged = true;
        return;
    }
    w->damage.left = std::min(w->damage.left, left);
    w->damage.top = std::min(w->damage.top, top);
    w->damage.right = std::max(w->damage.right, right);
    w->damage.bottom = std::max(w->damage.bottom, bottom);
}

void ForgetRows(WindowTag* w) {
    w->rows.assign(size_t(w->height), RowState{0, 0, 0});
}

// Fills the span on the target of a surface. On a window, rows filled from
// edge to edge are rewritten only where they may differ from the fill, and
// only that is damaged.
void FillOn(SurfaceTag* s, const portable::PixelTarget& target, const Span& span, uint32_t pixel) {
    WindowTag* w = s->window;
    if (!w || span.x0 != 0 || span.x1 != target.width) {
        FillSpan(target, span, pixel);
        portable::AddDamage(s, span.x0, span.y0, span.x1, span.y1);
        return;
    }
    for (int y = span.y0; y < span.y1; ++y) {
        RowState& row = w->rows[size_t(y)];
        uint32_t* start = target.pixels + size_t(y) * size_t(target.stride);
        if (row.ground != pixel) {
            FillPixels(start, size_t(target.width), pixel);
            Damage(w, 0, y, target.width, y + 1);
        } else if (row.x0 < row.x1) {
            FillPixels(start + row.x0, size_t(row.x1 - row.x0), pixel);
            Damage(w, row.x0, y, row.x1, y + 1);
        }
        row = RowState{pixel, 0, 0};
    }
}

void InvertSpan(const portable::PixelTarget& target, const Span& span) {
    const size_t width = size_t(span.x1 - span.x0);
    for (int y = span.y0; y < span.y1; ++y) {
        uint32_t* __restrict row = target.pixels + size_t(y) * size_t(target.stride) + span.x0;
        size_t x = 0;
        for (; x + Block <= width; x += Block)
            for (size_t k = 0; k < Block; ++k) row[x + k] ^= 0x00FFFFFFu;
        for (; x < width; ++x) row[x] ^= 0x00FFFFFFu;
    }
}

// ---------------------------------------------------------------------------
// Lines.

struct Bounds {
    int x0, y0, x1, y1;  // x0 > x1 while empty
};

void Include(Bounds* bounds, int x, int y) {
    bounds->x0 = std::min(bounds->x0, x);
    bounds->y0 = std::min(bounds->y0, y);
    bounds->x1 = std::max(bounds->x1, x + 1);
    bounds->y1 = std::max(bounds->y1, y + 1);
}

// Draws the line from (x0, y0) towards (x1, y1) without its final point, as
// GDI draws a cosmetic line between integer points: one pixel per step along
// the major axis (x when |dx| >= |dy|), at the minor coordinate nearest to the
// exact line; where the line passes exactly halfway between two pixels the
// smaller coordinate is taken. With n steps and m the minor extent, step i has
// minor offset ceil(m*i/n - 1/2) for a growing minor coordinate and
// -floor(m*i/n + 1/2) for a falling one; a Bresenham error term, started at
// n - 1 or n, tracks that without division. (Checked against GDI's result for
// every line within 13 pixels.)
void DrawLine(const portable::PixelTarget& target, int x0, int y0, int x1, int y1,
              uint32_t pixel, Bounds* bounds) {
    const int64_t dx = int64_t(x1) - x0;
    const int64_t dy = int64_t(y1) - y0;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t n = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    const int64_t m = xMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const bool minorFalls = (xMajor ? dy : dx) < 0;
    const int minorStep = minorFalls ? -1 : 1;
    int64_t error = minorFalls ? n : n - 1;
    int64_t major = xMajor ? x0 : y0;
    int64_t minor = xMajor ? y0 : x0;
    if (n == 0) return;
    // Only the steps whose major coordinate lies on the target can draw, so
    // the walk starts at the first of them, with the minor coordinate and
    // error term it has there (error stays in 0..2n-1 and wraps once per
    // minor step, as m <= n), and ends after the last: a line reaching far
    // past the target costs no more than one across it.
    const int64_t majorLimit = xMajor ? target.width : target.height;
    const int64_t first = majorStep > 0 ? std::max<int64_t>(0, -major)
                                        : std::max<int64_t>(0, major - (majorLimit - 1));
    const int64_t last = majorStep > 0 ? std::min<int64_t>(n, majorLimit - major)
                                       : std::min<int64_t>(n, major + 1);
    if (first >= last) return;
    const unsigned __int128 walked =
        static_cast<unsigned __int128>(error) + static_cast<unsigned __int128>(2 * m) * uint64_t(first);
    minor += minorStep * int64_t(walked / uint64_t(2 * n));
    error = int64_t(walked % uint64_t(2 * n));
    major += majorStep * first;
    for (int64_t i = first; i < last; ++i) {
        const int64_t x = xMajor ? major : minor;
        const int64_t y = xMajor ? minor : major;
        if (x >= 0 && y >= 0 && x < target.width && y < target.height) {
            target.pixels[size_t(y) * size_t(target.stride) + size_t(x)] = pixel;
            Include(bounds, int(x), int(y));
        }
        major += majorStep;
        error += 2 * m;
        if (error >= 2 * n) {
            error -= 2 * n;
            minor += minorStep;
        }
    }
}


// ---------------------------------------------------------------------------
// Memory blocks and icons.

PaletteTag* LivePalette(Palette palette) {
    return IsLive(palette, KindPalette) ? palette : nullptr;
}

}  // namespace

// ===========================================================================
// Shared with the backend's other files (objects.h).

namespace portable {

SurfaceTag* LiveSurface(Surface surface) {
    MakeStockObjects();
    return IsLive(surface, KindSurface) ? surface : nullptr;
}

PixelTarget TargetOf(Surface surface) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s) return PixelTarget{nullptr, 0, 0, 0};
    if (s->window) {
        WindowTag* w = s->window;
        if (w->pixels.empty()) return PixelTarget{nullptr, 0, 0, 0};
        return PixelTarget{w->pixels.data(), w->width, w->height, w->width};
    }
    if (s->memory && s->bitmap && !s->bitmap->pixels.empty())
        return PixelTarget{s->bitmap->pixels.data(), s->bitmap->width, s->bitmap->height,
                           s->bitmap->width};
    return PixelTarget{nullptr, 0, 0, 0};
}

void AddDamage(Surface surface, int left, int top, int right, int bottom) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || !s->window) return;
    WindowTag* w = s->window;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, w->width);
    bottom = std::min(bottom, w->height);
    if (left >= right || top >= bottom) return;
    for (int y = top; y < bottom; ++y) {
        RowState& row = w->rows[size_t(y)];
        if (row.x0 >= row.x1) {
            row.x0 = left;
            row.x1 = right;
        } else {
            row.x0 = std::min(row.x0, left);
            row.x1 = std::max(row.x1, right);
        }
    }
    Damage(w, left, top, right, bottom);
}

void AddLiveObjects(int delta) { LiveObjects += delta; }

// ---------------------------------------------------------------------------
// portable.h: software windows.

Window CreateSoftwareWindow(int width, int height, WindowProc proc) {
    MakeStockObjects();
    width = std::clamp(width, 0, MaxSide);
    height = std::clamp(height, 0, MaxSide);
    WindowTag* window = new (std::nothrow) WindowTag{};
    SurfaceTag* surface = new (std::nothrow) SurfaceTag{};
    if (!window || !surface || !AllocatePixels(&window->pixels, width, height)) {
        delete window;
        delete surface;
        return nullptr;
    }
    window->width = width;
    window->height = height;
    ForgetRows(window);
    window->proc = proc;
    window->surface = surface;
    window->damaged = false;
    InitialiseSurface(surface);
    surface->window = window;
    surface->memory = false;
    Record(window, KindWindow, false);
    Record(surface, KindSurface, false);
    return window;
}

void DestroySoftwareWindow(Window window) {
    WindowTag* w = LiveWindow(window);
    if (!w) return;
    portable::KillWindowTimers(window);
    SurfaceTag* s = w->surface;
    s->pen->selections--;
    s->brush->selections--;
    s->palette->selections--;
    portable::ReleaseSurfaceFont(s);
    Forget(s);
    Forget(w);
    delete s;
    delete w;
}

void ResizeSoftwareWindow(Window window, int width, int height) {
    WindowTag* w = LiveWindow(window);
    if (!w) return;
    width = std::clamp(width, 0, MaxSide);
    height = std::clamp(height, 0, MaxSide);
    if (!AllocatePixels(&w->pixels, width, height)) width = height = 0;
    w->width = width;
    w->height = height;
    ForgetRows(w);
    w->damaged = false;
    Damage(w, 0, 0, width, height);
}

Framebuffer WindowPixels(Window window) {
    WindowTag* w = LiveWindow(window);
    if (!w || w->pixels.empty()) return Framebuffer{nullptr, w ? w->width : 0, w ? w->height : 0, 0};
    return Framebuffer{w->pixels.data(), w->width, w->height, w->width};
}

// TakeDamage - what changed in a window's client area.
//
// Given:
//    window  a software window
//
// Returned (function value):
//            false when nothing changed since the last call
//
// Returned:
//    damage  when given and true, the smallest rectangle holding every pixel
//            changed since the last call (right and bottom excluded)
bool TakeDamage(Window window, Rect* damage) {
    WindowTag* w = LiveWindow(window);
    if (!w || !w->damaged) return false;
    if (damage) *damage = w->damage;
    w->damaged = false;
    return true;
}

intptr_t SendMessage(Window window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    WindowTag* w = LiveWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

void SetDisplayDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: case 4: case 8: case 16: case 24: case 32:
            DisplayDepth = bitsPerPixel;
            break;
        default:
            DisplayDepth = 32;
    }
}

// LiveObjectCount - the platform objects alive now: surfaces, bitmaps, pens,
// brushes, fonts, palettes, icons, loaded resources, memory blocks, registry
// keys and headless dialogs.
int LiveObjectCount() { return LiveObjects; }

}  // namespace portable

// ===========================================================================
// platform.h

namespace plat {

using portable::LiveSurface;
using portable::PixelOf;
using portable::PixelTarget;
using portable::TargetOf;

Surface GetDC(Window window) {
    MakeStockObjects();
    if (!window) return &DisplaySurface;
    WindowTag* w = LiveWindow(window);
    return w ? w->surface : nullptr;
}

int ReleaseDC(Window window, Surface surface) {
    // The window's surface stays with the window; releasing keeps its settings.
    if (!window) return surface == &DisplaySurface ? 1 : 0;
    WindowTag* w = LiveWindow(window);
    return w && w->surface == surface ? 1 : 0;
}

int GetClientRect(Window window, Rect* rect) {
    WindowTag* w = LiveWindow(window);
    if (!w || !rect) return 0;
    *rect = Rect{0, 0, w->width, w->height};
    return 1;
}

int GetDeviceCaps(Surface surface, int index) {
    if (!LiveSurface(surface)) return 0;
    if (index == PLANES) return 1;
    if (index == BITSPIXEL) return DisplayDepth;
    return 0;
}

Surface CreateCompatibleDC(Surface surface) {
    MakeStockObjects();
    if (surface && !LiveSurface(surface)) return nullptr;
    SurfaceTag* s = new (std::nothrow) SurfaceTag{};
    if (!s) return nullptr;
    InitialiseSurface(s);
    s->window = nullptr;
    s->memory = true;
    s->bitmap = &StockBitmap;
    Record(s, KindSurface, true);
    return s;
}

int DeleteDC(Surface surface) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || !s->memory) return 0;
    if (s->bitmap && s->bitmap != &StockBitmap) s->bitmap->selectedInto = nullptr;
    s->pen->selections--;
    s->brush->selections--;
    s->palette->selections--;
    portable::ReleaseSurfaceFont(s);
    Forget(s);
    delete s;
    return 1;
}

Bitmap CreateCompatibleBitmap(Surface surface, int width, int height) {
    MakeStockObjects();
    if (surface && !LiveSurface(surface)) return nullptr;
    if (width < 0 || height < 0 || width > MaxSide || height > MaxSide) return nullptr;
    if (width == 0 || height == 0) width = height = 1;  // GDI gives a 1 by 1 bitmap
    BitmapTag* bitmap = new (std::nothrow) BitmapTag{};
    if (!bitmap || !AllocatePixels(&bitmap->pixels, width, height)) {
        delete bitmap;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->selectedInto = nullptr;
    Record(bitmap, KindBitmap, true);
    return bitmap;
}

Brush GetStockObject(int object) {
    MakeStockObjects();
    if (object < 0 || object > NULL_BRUSH) return nullptr;
    return &StockBrushes[object];
}

Pen CreatePen(int style, int width, ColorRef color) {
    // Every pen draws 1-pixel solid lines (the only kind the saver asks for);
    // PS_NULL draws nothing.
    (void)width;
    MakeStockObjects();
    PenTag* pen = new (std::nothrow) PenTag{style == PS_NULL ? PS_NULL : PS_SOLID,
                                           PixelOf(color), 0};
    if (!pen) return nullptr;
    Record(pen, KindPen, true);
    return pen;
}

Brush CreateSolidBrush(ColorRef color) {
    MakeStockObjects();
    BrushTag* brush = new (std::nothrow) BrushTag{false, PixelOf(color), 0};
    if (!brush) return nullptr;
    Record(brush, KindBrush, true);
    return brush;
}

ColorRef GetSysColor(int index) {
    if (index == COLOR_WINDOW) return Rgb(255, 255, 255);
    return Rgb(0, 0, 0);  // COLOR_WINDOWTEXT and the rest
}

Bitmap SelectObject(Surface surface, Bitmap bitmap) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || !s->memory || !IsLive(bitmap, KindBitmap)) return nullptr;
    const bool stock = bitmap == &StockBitmap;
    if (!stock && bitmap->selectedInto && bitmap->selectedInto != s) return nullptr;
    Bitmap previous = s->bitmap;
    if (previous && previous != &StockBitmap) previous->selectedInto = nullptr;
    s->bitmap = bitmap;
    if (!stock) bitmap->selectedInto = s;
    return previous;
}

Pen SelectObject(Surface surface, Pen pen) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || !IsLive(pen, KindPen)) return nullptr;
    Pen previous = s->pen;
    previous->selections--;
    pen->selections++;
    s->pen = pen;
    return previous;
}

Brush SelectObject(Surface surface, Brush brush) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || !IsLive(brush, KindBrush)) return nullptr;
    Brush previous = s->brush;
    previous->selections--;
    brush->selections++;
    s->brush = brush;
    return previous;
}

// Deleting a stock object does nothing and succeeds; an object still
// selected into a surface is not deleted (the result is 0).
int DeleteObject(Bitmap bitmap) {
    if (!IsLive(bitmap, KindBitmap)) return 0;
    if (IsStock(bitmap)) return 1;
    if (bitmap->selectedInto) return 0;
    Forget(bitmap);
    delete bitmap;
    return 1;
}

int DeleteObject(Pen pen) {
    if (!IsLive(pen, KindPen)) return 0;
    if (IsStock(pen)) return 1;
    if (pen->selections > 0) return 0;
    Forget(pen);
    delete pen;
    return 1;
}

int DeleteObject(Brush brush) {
    if (!IsLive(brush, KindBrush)) return 0;
    if (IsStock(brush)) return 1;
    if (brush->selections > 0) return 0;
    Forget(brush);
    delete brush;
    return 1;
}

int DeleteObject(Palette palette) {
    if (!IsLive(palette, KindPalette)) return 0;
    if (IsStock(palette)) return 1;
    if (palette->selections > 0) return 0;
    Forget(palette);
    delete palette;
    return 1;
}

int FillRect(Surface surface, const Rect* rect, Brush brush) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || !rect || !IsLive(brush, KindBrush)) return 0;
    // A rectangle whose right lies left of its left covers right + 1 to left,
    // as GDI fills it; likewise for bottom and top.
    const int64_t x0 = rect->right < rect->left ? int64_t(rect->right) + 1 : rect->left;
    const int64_t x1 = rect->right < rect->left ? int64_t(rect->left) + 1 : rect->right;
    const int64_t y0 = rect->bottom < rect->top ? int64_t(rect->bottom) + 1 : rect->top;
    const int64_t y1 = rect->bottom < rect->top ? int64_t(rect->top) + 1 : rect->bottom;
    const PixelTarget target = TargetOf(surface);
    Span span;
    if (brush->hollow || !ClipToTarget(target, x0, y0, x1, y1, &span)) return 1;
    FillOn(s, target, span, brush->pixel);
    return 1;
}

int BitBlt(Surface targetSurface, int x, int y, int width, int height, Surface source,
           int sourceX, int sourceY, uint32_t rop) {
    if (!LiveSurface(targetSurface)) return 0;
    if (rop != SRCCOPY && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS) return 0;
    if (rop == SRCCOPY && !LiveSurface(source)) return 0;
    const PixelTarget target = TargetOf(targetSurface);
    if (width <= 0 || height <= 0) return 1;
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + width, y1 = int64_t(y) + height;
    PixelTarget from{};
    if (rop == SRCCOPY) {
        // Keep only the part whose source lies inside the source surface.
        from = TargetOf(source);
        x0 = std::max<int64_t>(x0, int64_t(x) - sourceX);
        y0 = std::max<int64_t>(y0, int64_t(y) - sourceY);
        x1 = std::min<int64_t>(x1, int64_t(x) - sourceX + from.width);
        y1 = std::min<int64_t>(y1, int64_t(y) - sourceY + from.height);
    }
    Span span;
    if (!ClipToTarget(target, x0, y0, x1, y1, &span)) return 1;
    if (rop == BLACKNESS || rop == WHITENESS) {
        FillOn(LiveSurface(targetSurface), target, span, rop == BLACKNESS ? 0u : 0x00FFFFFFu);
        return 1;
    }
    if (rop == DSTINVERT) {
        InvertSpan(target, span);
    } else {
        const size_t count = size_t(span.x1 - span.x0);
        const int64_t shiftX = int64_t(sourceX) - x, shiftY = int64_t(sourceY) - y;
        // Rows are copied in the order that keeps an overlapping copy on one
        // surface correct; memmove handles the overlap within a row.
        const bool upward = from.pixels == target.pixels && shiftY < 0;
        for (int i = 0; i < span.y1 - span.y0; ++i) {
            const int row = upward ? span.y1 - 1 - i : span.y0 + i;
            const uint32_t* in = from.pixels + size_t(row + shiftY) * size_t(from.stride) +
                                 size_t(span.x0 + shiftX);
            uint32_t* out = target.pixels + size_t(row) * size_t(target.stride) + size_t(span.x0);
            std::memmove(out, in, count * sizeof(uint32_t));
        }
    }
    portable::AddDamage(targetSurface, span.x0, span.y0, span.x1, span.y1);
    return 1;
}

int Polyline(Surface surface, const Point* points, int count) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || !points || count < 2) return 0;
    if (s->pen->style == PS_NULL) return 1;
    const PixelTarget target = TargetOf(surface);
    if (!target.pixels) return 1;
    Bounds bounds{target.width, target.height, 0, 0};
    for (int i = 1; i < count; ++i)
        DrawLine(target, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, s->pen->pixel,
                 &bounds);
    portable::AddDamage(surface, bounds.x0, bounds.y0, bounds.x1, bounds.y1);
    return 1;
}

ColorRef GetPixel(Surface surface, int x, int y) {
    const PixelTarget target = TargetOf(surface);
    if (x < 0 || y < 0 || x >= target.width || y >= target.height) return CLR_INVALID;
    return portable::ColorRefOf(target.pixels[size_t(y) * size_t(target.stride) + size_t(x)]);
}

ColorRef SetPixel(Surface surface, int x, int y, ColorRef color) {
    const PixelTarget target = TargetOf(surface);
    if (x < 0 || y < 0 || x >= target.width || y >= target.height) return CLR_INVALID;
    target.pixels[size_t(y) * size_t(target.stride) + size_t(x)] = PixelOf(color);
    portable::AddDamage(surface, x, y, x + 1, y + 1);
    return color & 0x00FFFFFFu;
}


Palette CreatePalette(const LogPalette* palette) {
    MakeStockObjects();
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return nullptr;
    PaletteTag* p = new (std::nothrow) PaletteTag{};
    if (!p) return nullptr;
    p->count = palette->palNumEntries;
    std::copy_n(palette->palPalEntry, p->count, p->entries);
    MakePalettePixels(p);
    Record(p, KindPalette, true);
    return p;
}

Palette SelectPalette(Surface surface, Palette palette, int forceBackground) {
    (void)forceBackground;  // a software surface has no foreground to lose
    SurfaceTag* s = LiveSurface(surface);
    PaletteTag* p = LivePalette(palette);
    if (!s || !p) return nullptr;
    Palette previous = s->palette;
    previous->selections--;
    p->selections++;
    s->palette = p;
    return previous;
}

unsigned RealizePalette(Surface surface) {
    // On a true-colour display nothing needs mapping, and GDI reports 0; a
    // palette display maps every entry of a logical palette.
    SurfaceTag* s = LiveSurface(surface);
    if (!s || DisplayDepth > 8 || s->palette == &DefaultPalette) return 0;
    return unsigned(s->palette->count);
}


int GetObjectA(Bitmap bitmap, int size, BitmapObject* out) {
    if (!IsLive(bitmap, KindBitmap) || size < 0) return 0;
    if (!out) return int(sizeof(BitmapObject));
    BitmapObject object{};
    object.bmType = 0;
    object.bmWidth = bitmap->width;
    object.bmHeight = bitmap->height;
    object.bmWidthBytes = bitmap->width * 4;
    object.bmPlanes = 1;
    object.bmBitsPixel = 32;
    object.bmBits = nullptr;
    const size_t bytes = std::min(size_t(size), sizeof(BitmapObject));
    std::memcpy(out, &object, bytes);
    return int(bytes);
}

long GetBitmapBits(Bitmap bitmap, long bytes, void* out) {
    if (!IsLive(bitmap, KindBitmap) || !out || bytes <= 0) return 0;
    const size_t total = bitmap->pixels.size() * sizeof(uint32_t);
    const size_t copied = std::min(size_t(bytes), total);
    std::memcpy(out, bitmap->pixels.data(), copied);
    return long(copied);
}

Icon CreateIcon(Instance instance, int width, int height, uint8_t planes, uint8_t bitsPixel,
                const uint8_t* andBits, const uint8_t* xorBits) {
    // The colour bits are in the display's format: 32 bits per pixel, one
    // plane, rows top first. The AND mask has 1 bit per pixel, rows top
    // first padded to 16 bits, the most significant bit leftmost.
    (void)instance;
    MakeStockObjects();
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !andBits || !xorBits)
        return nullptr;
    if (planes != 1 || bitsPixel != 32) return nullptr;
    IconTag* icon = new (std::nothrow) IconTag{};
    if (!icon) return nullptr;
    icon->width = width;
    icon->height = height;
    const size_t pixels = size_t(width) * size_t(height);
    icon->colour.resize(pixels);
    icon->mask.resize(pixels);
    const size_t maskStride = (size_t(width) + 15) / 16 * 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            uint32_t colour;
            std::memcpy(&colour, xorBits + 4 * i, 4);
            icon->colour[i] = colour & 0x00FFFFFFu;
            const bool keep = (andBits[size_t(y) * maskStride + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
            icon->mask[i] = keep ? 0x00FFFFFFu : 0u;
        }
    }
    Record(icon, KindIcon, true);
    return icon;
}

int DrawIcon(Surface surface, int x, int y, Icon icon) {
    if (!LiveSurface(surface) || !IsLive(icon, KindIcon)) return 0;
    const PixelTarget target = TargetOf(surface);
    Span span;
    if (!ClipToTarget(target, x, y, int64_t(x) + icon->width, int64_t(y) + icon->height, &span))
        return 1;
    const int count = span.x1 - span.x0;
    for (int row = span.y0; row < span.y1; ++row) {
        const size_t from = size_t(row - y) * size_t(icon->width) + size_t(span.x0 - x);
        const uint32_t* __restrict mask = icon->mask.data() + from;
        const uint32_t* __restrict colour = icon->colour.data() + from;
        uint32_t* __restrict out = target.pixels + size_t(row) * size_t(target.stride) + span.x0;
        for (int k = 0; k < count; ++k) out[k] = (out[k] & mask[k]) ^ colour[k];
    }
    portable::AddDamage(surface, span.x0, span.y0, span.x1, span.y1);
    return 1;
}

int DestroyIcon(Icon icon) {
    if (!IsLive(icon, KindIcon)) return 0;
    Forget(icon);
    delete icon;
    return 1;
}


}  // namespace plat
