// gdi.cpp - the drawing half of the Windows backend: device contexts,
// GDI objects, drawing, device-independent bitmaps, palettes, text, bitmaps
// and icons.
//
// Each function is the real USER or GDI call with the opaque handles cast
// back to their Windows types; results, failures included, come back as the
// system gives them (StretchDIBits that fails returns -1 or 0, a failed
// SelectObject returns no object), so the logic's fallbacks run for real.
#include "platform/platform.h"

#include <cstddef>

// The constants of platform.h share their names with the Windows macros;
// take their values before <windows.h> hides them, to check them below.
namespace {
constexpr unsigned platBITSPIXEL = plat::BITSPIXEL;
constexpr unsigned platPLANES = plat::PLANES;
constexpr int platBLACK_BRUSH = plat::BLACK_BRUSH;
constexpr int platCOLOR_WINDOW = plat::COLOR_WINDOW;
constexpr int platCOLOR_WINDOWTEXT = plat::COLOR_WINDOWTEXT;
constexpr uint32_t platSRCCOPY = plat::SRCCOPY;
constexpr uint32_t platDSTINVERT = plat::DSTINVERT;
constexpr uint32_t platBLACKNESS = plat::BLACKNESS;
constexpr unsigned platDIB_RGB_COLORS = plat::DIB_RGB_COLORS;
constexpr unsigned platDIB_PAL_COLORS = plat::DIB_PAL_COLORS;
constexpr int platCOLORONCOLOR = plat::COLORONCOLOR;
constexpr uint8_t platPC_NOCOLLAPSE = plat::PC_NOCOLLAPSE;
constexpr int platPS_SOLID = plat::PS_SOLID;
constexpr int platOPAQUE = plat::OPAQUE;
constexpr unsigned platDT_CENTER = plat::DT_CENTER;
constexpr unsigned platDT_BOTTOM = plat::DT_BOTTOM;
constexpr unsigned platDT_SINGLELINE = plat::DT_SINGLELINE;
constexpr unsigned platDT_NOCLIP = plat::DT_NOCLIP;
constexpr plat::ColorRef platRgb = plat::Rgb(0x12, 0x34, 0x56);
}  // namespace

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/handles.h"

static_assert(platBITSPIXEL == BITSPIXEL && platPLANES == PLANES);
static_assert(platBLACK_BRUSH == BLACK_BRUSH);
static_assert(platCOLOR_WINDOW == COLOR_WINDOW && platCOLOR_WINDOWTEXT == COLOR_WINDOWTEXT);
static_assert(platSRCCOPY == SRCCOPY && platDSTINVERT == DSTINVERT && platBLACKNESS == BLACKNESS);
static_assert(platDIB_RGB_COLORS == DIB_RGB_COLORS && platDIB_PAL_COLORS == DIB_PAL_COLORS);
static_assert(platCOLORONCOLOR == COLORONCOLOR && platPC_NOCOLLAPSE == PC_NOCOLLAPSE);
static_assert(platPS_SOLID == PS_SOLID && platOPAQUE == OPAQUE);
static_assert(platDT_CENTER == DT_CENTER && platDT_BOTTOM == DT_BOTTOM &&
              platDT_SINGLELINE == DT_SINGLELINE && platDT_NOCLIP == DT_NOCLIP);
static_assert(platRgb == RGB(0x12, 0x34, 0x56));

// The records are handed to the system as they stand.
static_assert(sizeof(plat::Rect) == sizeof(RECT) && offsetof(plat::Rect, bottom) == offsetof(RECT, bottom));
static_assert(sizeof(plat::Point) == sizeof(POINT) && offsetof(plat::Point, y) == offsetof(POINT, y));
static_assert(sizeof(plat::BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(offsetof(plat::BitmapInfoHeader, biCompression) == offsetof(BITMAPINFOHEADER, biCompression));
static_assert(offsetof(plat::BitmapInfoHeader, biClrImportant) == offsetof(BITMAPINFOHEADER, biClrImportant));
static_assert(sizeof(plat::RgbQuad) == sizeof(RGBQUAD) && offsetof(plat::RgbQuad, rgbRed) == offsetof(RGBQUAD, rgbRed));
static_assert(sizeof(plat::PaletteEntry) == sizeof(PALETTEENTRY));
static_assert(offsetof(plat::PaletteEntry, peFlags) == offsetof(PALETTEENTRY, peFlags));
static_assert(offsetof(plat::LogPalette, palNumEntries) == offsetof(LOGPALETTE, palNumEntries));
static_assert(offsetof(plat::LogPalette, palPalEntry) == offsetof(LOGPALETTE, palPalEntry));
static_assert(sizeof(plat::BitmapObject) == sizeof(BITMAP));
static_assert(offsetof(plat::BitmapObject, bmWidthBytes) == offsetof(BITMAP, bmWidthBytes));
static_assert(offsetof(plat::BitmapObject, bmBitsPixel) == offsetof(BITMAP, bmBitsPixel));
static_assert(offsetof(plat::BitmapObject, bmBits) == offsetof(BITMAP, bmBits));

using win32::Dc;
using win32::P;
using win32::W;
using win32::Wnd;

namespace plat {

// ---------------------------------------------------------------------------
// Surfaces.

Surface GetDC(Window window) { return P<Surface>(::GetDC(Wnd(window))); }

int ReleaseDC(Window window, Surface surface) { return ::ReleaseDC(Wnd(window), Dc(surface)); }

int GetClientRect(Window window, Rect* rect) {
    return ::GetClientRect(Wnd(window), reinterpret_cast<RECT*>(rect));
}

// Only the two fields the saver reads are copied out; both are 0 when the
// call fails.
int GetTextMetricsA(Surface surface, TextMetric* metric) {
    TEXTMETRICA full = {};
    const BOOL ok = ::GetTextMetricsA(Dc(surface), &full);
    metric->tmHeight = ok ? full.tmHeight : 0;
    metric->tmExternalLeading = ok ? full.tmExternalLeading : 0;
    return ok;
}

int GetDeviceCaps(Surface surface, int index) { return ::GetDeviceCaps(Dc(surface), index); }

Surface CreateCompatibleDC(Surface surface) { return P<Surface>(::CreateCompatibleDC(Dc(surface))); }

int DeleteDC(Surface surface) { return ::DeleteDC(Dc(surface)); }

Bitmap CreateCompatibleBitmap(Surface surface, int width, int height) {
    return P<Bitmap>(::CreateCompatibleBitmap(Dc(surface), width, height));
}

// ---------------------------------------------------------------------------
// Objects.

Brush GetStockObject(int object) { return P<Brush>(::GetStockObject(object)); }

Pen CreatePen(int style, int width, ColorRef color) { return P<Pen>(::CreatePen(style, width, color)); }

Brush CreateSolidBrush(ColorRef color) { return P<Brush>(::CreateSolidBrush(color)); }

ColorRef GetSysColor(int index) { return ::GetSysColor(index); }

Bitmap SelectObject(Surface surface, Bitmap bitmap) {
    return P<Bitmap>(::SelectObject(Dc(surface), W<HBITMAP>(bitmap)));
}
Pen SelectObject(Surface surface, Pen pen) { return P<Pen>(::SelectObject(Dc(surface), W<HPEN>(pen))); }
Brush SelectObject(Surface surface, Brush brush) {
    return P<Brush>(::SelectObject(Dc(surface), W<HBRUSH>(brush)));
}

int DeleteObject(Bitmap bitmap) { return ::DeleteObject(W<HBITMAP>(bitmap)); }
int DeleteObject(Pen pen) { return ::DeleteObject(W<HPEN>(pen)); }
int DeleteObject(Brush brush) { return ::DeleteObject(W<HBRUSH>(brush)); }
int DeleteObject(Palette palette) { return ::DeleteObject(W<HPALETTE>(palette)); }

// ---------------------------------------------------------------------------
// Drawing.

int FillRect(Surface surface, const Rect* rect, Brush brush) {
    return ::FillRect(Dc(surface), reinterpret_cast<const RECT*>(rect), W<HBRUSH>(brush));
}

int BitBlt(Surface target, int x, int y, int width, int height, Surface source, int sourceX,
           int sourceY, uint32_t rop) {
    return ::BitBlt(Dc(target), x, y, width, height, Dc(source), sourceX, sourceY, rop);
}

int Polyline(Surface surface, const Point* points, int count) {
    return ::Polyline(Dc(surface), reinterpret_cast<const POINT*>(points), count);
}

ColorRef GetPixel(Surface surface, int x, int y) { return ::GetPixel(Dc(surface), x, y); }

ColorRef SetPixel(Surface surface, int x, int y, ColorRef color) {
    return ::SetPixel(Dc(surface), x, y, color);
}

// ---------------------------------------------------------------------------
// Device-independent bitmaps and palettes. The header is followed by its
// colour table, as a BITMAPINFO is.

int SetStretchBltMode(Surface surface, int mode) { return ::SetStretchBltMode(Dc(surface), mode); }

int StretchDIBits(Surface surface, int x, int y, int width, int height, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void* bits,
                  const BitmapInfoHeader* header, unsigned usage, uint32_t rop) {
    return ::StretchDIBits(Dc(surface), x, y, width, height, sourceX, sourceY, sourceWidth,
                           sourceHeight, bits, reinterpret_cast<const BITMAPINFO*>(header), usage,
                           rop);
}

int SetDIBitsToDevice(Surface surface, int x, int y, uint32_t width, uint32_t height, int sourceX,
                      int sourceY, unsigned startScan, unsigned scanLines, const void* bits,
                      const BitmapInfoHeader* header, unsigned usage) {
    return ::SetDIBitsToDevice(Dc(surface), x, y, width, height, sourceX, sourceY, startScan,
                               scanLines, bits, reinterpret_cast<const BITMAPINFO*>(header),
                               usage);
}

// LogPalette has room for 256 entries where LOGPALETTE declares one; the
// system reads palNumEntries of them.
Palette CreatePalette(const LogPalette* palette) {
    return P<Palette>(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(palette)));
}

Palette SelectPalette(Surface surface, Palette palette, int forceBackground) {
    return P<Palette>(::SelectPalette(Dc(surface), W<HPALETTE>(palette), forceBackground));
}

unsigned RealizePalette(Surface surface) { return ::RealizePalette(Dc(surface)); }

// ---------------------------------------------------------------------------
// Text, in the font selected into the device context (the system font of
// the saver window's own DC).

int SetBkMode(Surface surface, int mode) { return ::SetBkMode(Dc(surface), mode); }

ColorRef SetBkColor(Surface surface, ColorRef color) { return ::SetBkColor(Dc(surface), color); }

ColorRef SetTextColor(Surface surface, ColorRef color) { return ::SetTextColor(Dc(surface), color); }

int DrawTextA(Surface surface, const char* text, int length, Rect* rect, unsigned format) {
    return ::DrawTextA(Dc(surface), text, length, reinterpret_cast<RECT*>(rect), format);
}

// ---------------------------------------------------------------------------
// Bitmaps and icons.

Bitmap LoadBitmapA(Instance instance, const char* name) {
    return P<Bitmap>(::LoadBitmapA(W<HINSTANCE>(instance), name));
}

int GetObjectA(Bitmap bitmap, int size, BitmapObject* out) {
    return ::GetObjectA(W<HBITMAP>(bitmap), size, out);
}

long GetBitmapBits(Bitmap bitmap, long bytes, void* out) {
    return ::GetBitmapBits(W<HBITMAP>(bitmap), bytes, out);
}

Icon CreateIcon(Instance instance, int width, int height, uint8_t planes, uint8_t bitsPixel,
                const uint8_t* andBits, const uint8_t* xorBits) {
    return P<Icon>(
        ::CreateIcon(W<HINSTANCE>(instance), width, height, planes, bitsPixel, andBits, xorBits));
}

int DrawIcon(Surface surface, int x, int y, Icon icon) {
    return ::DrawIcon(Dc(surface), x, y, W<HICON>(icon));
}

int DestroyIcon(Icon icon) { return ::DestroyIcon(W<HICON>(icon)); }

}  // namespace plat
