// vector_base_map.cpp - the coastline map of vector mode.
//
// The first relayout in vector mode decodes the coastlines once into an
// off-screen bitmap of the map's size (the night picture: coastline pen on
// the background brush); every relayout clears the window to black and copies
// that bitmap to MapRect. The day spans are inverted afterwards on the window
// only, so the cached bitmap is never changed after its build.
#include "display/vector_base_map.h"

#include "display/frame_state.h"
#include "mapdata/coastline_vectors.h"

plat::Bitmap BaseMapBitmap = nullptr;
plat::Point PolylinePoints[PolylineCapacity] = {};
int PolylineCount = 0;
plat::Point PolylineEnd = {-1, -1};
plat::Surface PolylineTarget = nullptr;

namespace {

// The colours of the two vector classes (0x00BBGGRR).
constexpr plat::ColorRef SixteenColourBackground = plat::Rgb(0, 0, 255);   // blue
constexpr plat::ColorRef SixteenColourCoastline = plat::Rgb(255, 255, 0);  // yellow

// Fills the whole client area of window on surface with black.
void ClearWindow(plat::Window window, plat::Surface surface) {
    plat::Rect client{};
    plat::GetClientRect(window, &client);
    plat::FillRect(surface, &client, plat::GetStockObject(plat::BLACK_BRUSH));
}

// Clears the window and copies the bitmap selected into memory to MapRect.
void CopyToWindow(plat::Window window, plat::Surface surface, plat::Surface memory, int w, int h) {
    ClearWindow(window, surface);
    plat::BitBlt(surface, MapRect.left, MapRect.top, w, h, memory, 0, 0, plat::SRCCOPY);
}

}  // namespace

// PolylineSink - one decoded segment, joined to the polyline being collected.
//
// Given:
//    x0, y0, x1, y1  the segment's ends, pixels of the base map
//
// Notes:
//    1. A segment that starts where the last one ended joins the polyline
//       while it holds fewer than 100 points; any other, or one that finds
//       it full, first draws the polyline collected on PolylineTarget, then
//       starts a new one of its two ends. The last polyline is drawn by the
//       caller.
void PolylineSink(int x0, int y0, int x1, int y1) {
    if (PolylineCount < PolylineCapacity && x0 == PolylineEnd.x && y0 == PolylineEnd.y) {
        PolylinePoints[PolylineCount] = plat::Point{x1, y1};
        PolylineCount += 1;
    } else {
        if (PolylineCount > 0) plat::Polyline(PolylineTarget, PolylinePoints, PolylineCount);
        PolylinePoints[0] = plat::Point{x0, y0};
        PolylinePoints[1] = plat::Point{x1, y1};
        PolylineCount = 2;
    }
    PolylineEnd = plat::Point{x1, y1};
}

// DrawVectorBaseMap - the coastline map at MapRect on a black window.
//
// Given:
//    window   the saver window
//    surface  its device context
//
// Notes:
//    1. The first call builds BaseMapBitmap, MapRect's size: the coastlines
//       decoded onto the background, yellow on blue with 16 colours, on
//       monochrome in the window colour on the window-text colour; every
//       call then clears the window and copies the bitmap to MapRect.
//    2. A map with no pixels, or a bitmap or memory surface that cannot be
//       made, leaves the window black and nothing cached; the next call
//       tries again.
void DrawVectorBaseMap(plat::Window window, plat::Surface surface) {
    int w = MapRect.right - MapRect.left;
    int h = MapRect.bottom - MapRect.top;

    if (BaseMapBitmap != nullptr) {
        plat::Surface memory = plat::CreateCompatibleDC(surface);
        if (memory == nullptr) {
            ClearWindow(window, surface);
            return;
        }
        plat::Bitmap previous = plat::SelectObject(memory, BaseMapBitmap);
        CopyToWindow(window, surface, memory, w, h);
        plat::SelectObject(memory, previous);
        plat::DeleteDC(memory);
        return;
    }

    // The first relayout in vector mode: build the bitmap, then copy it. A map
    // with no pixels, or a bitmap or memory surface that cannot be made,
    // leaves the window black and no bitmap cached; the next relayout tries
    // again.
    ReleaseMapBitmap();
    plat::Bitmap bitmap = w > 0 && h > 0 ? plat::CreateCompatibleBitmap(surface, w, h) : nullptr;
    plat::Surface memory = bitmap != nullptr ? plat::CreateCompatibleDC(surface) : nullptr;
    if (memory == nullptr) {
        if (bitmap != nullptr) plat::DeleteObject(bitmap);
        ClearWindow(window, surface);
        return;
    }
    plat::Bitmap previousBitmap = plat::SelectObject(memory, bitmap);
    BaseMapBitmap = bitmap;

    plat::ColorRef background, coastline;
    if (DisplayColours == 1 || DisplayColours == -1) {
        // Monochrome: the scheme's window colours, swapped so that the
        // background takes the text colour.
        background = plat::GetSysColor(plat::COLOR_WINDOWTEXT);
        coastline = plat::GetSysColor(plat::COLOR_WINDOW);
    } else {
        background = SixteenColourBackground;
        coastline = SixteenColourCoastline;
    }
    plat::Pen pen = plat::CreatePen(plat::PS_SOLID, 1, coastline);
    plat::Brush brush = plat::CreateSolidBrush(background);

    // The client rectangle covers the whole bitmap; the surface clips the rest.
    plat::Rect client{};
    plat::GetClientRect(window, &client);
    plat::FillRect(memory, &client, brush);
    plat::DeleteObject(brush);

    plat::Pen previousPen = plat::SelectObject(memory, pen);
    PolylineEnd = plat::Point{-1, -1};
    PolylineCount = 0;
    PolylineTarget = memory;
    DecodeMapVectors(w, h, PolylineSink);
    if (PolylineCount > 0) plat::Polyline(PolylineTarget, PolylinePoints, PolylineCount);
    plat::SelectObject(memory, previousPen);
    plat::DeleteObject(pen);

    CopyToWindow(window, surface, memory, w, h);
    plat::SelectObject(memory, previousBitmap);
    plat::DeleteDC(memory);
    PolylineTarget = nullptr;
}

// ReleaseMapBitmap - deletes BaseMapBitmap, if there is one, and clears it.
void ReleaseMapBitmap() {
    if (BaseMapBitmap) {
        plat::DeleteObject(BaseMapBitmap);
        BaseMapBitmap = nullptr;
    }
}

// ResetVectorBaseMapState - tests only: the state at process start, nothing
// released.
void ResetVectorBaseMapState() {
    BaseMapBitmap = nullptr;
    for (plat::Point& p : PolylinePoints) p = plat::Point{0, 0};
    PolylineCount = 0;
    PolylineEnd = plat::Point{-1, -1};
    PolylineTarget = nullptr;
}
