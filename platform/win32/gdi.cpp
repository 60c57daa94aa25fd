// gdi.cpp - the drawing half of the Windows backend: device contexts,
// GDI objects, drawing, device-independent bitmaps, palettes, text, bitmaps
// and icons.
//
// Each function is the real USER or GDI call with the opaque handles cast
// back to their Windows types; results, failures included, come back as the
// system gives them (StretchDIBits that fails returns -1 or 0, a failed
// SelectObject returns no object), so the logic's fallbacks run for real.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/handles.h"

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
Font SelectObject(Surface surface, Font font) { return P<Font>(::SelectObject(Dc(surface), W<HFONT>(font))); }

Font CreateFontA(int height, int width, int escapement, int orientation, int weight, uint32_t italic,
                 uint32_t underline, uint32_t strikeOut, uint32_t charSet, uint32_t outPrecision,
                 uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily,
                 const char* faceName) {
    return P<Font>(::CreateFontA(height, width, escapement, orientation, weight, italic, underline,
                                 strikeOut, charSet, outPrecision, clipPrecision, quality,
                                 pitchAndFamily, faceName));
}

int DeleteObject(Bitmap bitmap) { return ::DeleteObject(W<HBITMAP>(bitmap)); }
int DeleteObject(Pen pen) { return ::DeleteObject(W<HPEN>(pen)); }
int DeleteObject(Brush brush) { return ::DeleteObject(W<HBRUSH>(brush)); }
int DeleteObject(Palette palette) { return ::DeleteObject(W<HPALETTE>(palette)); }
int DeleteObject(Font font) { return ::DeleteObject(W<HFONT>(font)); }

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
// Text, in the font selected into the device context (on the full-screen
// saver window's own DC the host's status-line font, else the system font).

int SetBkMode(Surface surface, int mode) { return ::SetBkMode(Dc(surface), mode); }

ColorRef SetBkColor(Surface surface, ColorRef color) { return ::SetBkColor(Dc(surface), color); }

ColorRef SetTextColor(Surface surface, ColorRef color) { return ::SetTextColor(Dc(surface), color); }

int DrawTextA(Surface surface, const char* text, int length, Rect* rect, unsigned format) {
    return ::DrawTextA(Dc(surface), text, length, reinterpret_cast<RECT*>(rect), format);
}

int GetTextFaceA(Surface surface, int size, char* out) { return ::GetTextFaceA(Dc(surface), size, out); }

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
