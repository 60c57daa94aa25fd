// moon_marker.cpp - the Moon icon, blackened to its phase, drawn over the
// sub-lunar point of the map.
//
// The icon is remade when the frame's Julian date has moved on more than five
// minutes since it was last made, the position when it has moved on more than
// one minute (the relayout forces that every time). Nothing under the old icon
// is restored: every relayout redraws the whole map first.
#include "display/moon_marker.h"

#include <cmath>

#include "display/day_night_frame.h"
#include "display/frame_state.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/time_scales.h"

plat::Icon MoonIcon = nullptr;
plat::Point MoonMarkerPos = {0, 0};
double LastPhaseDate = -1e10;
double LastPositionDate = -1e10;

// 1 bits let the screen show through; the 0 bits are exactly the disc of the
// "moonicon" picture. Row 8 is not symmetric (three 1 bits left, four right).
const uint8_t MoonIconMask[128] = {
    0xFF, 0xFF, 0xFF, 0xFF,  //  0
    0xFF, 0xE0, 0x07, 0xFF,  //  1
    0xFF, 0x80, 0x01, 0xFF,  //  2
    0xFF, 0x00, 0x00, 0xFF,  //  3
    0xFC, 0x00, 0x00, 0x3F,  //  4
    0xFC, 0x00, 0x00, 0x3F,  //  5
    0xF8, 0x00, 0x00, 0x1F,  //  6
    0xF0, 0x00, 0x00, 0x0F,  //  7
    0xE0, 0x00, 0x00, 0x0F,  //  8
    0xE0, 0x00, 0x00, 0x07,  //  9
    0xE0, 0x00, 0x00, 0x07,  // 10
    0xC0, 0x00, 0x00, 0x03,  // 11
    0xC0, 0x00, 0x00, 0x03,  // 12
    0xC0, 0x00, 0x00, 0x03,  // 13
    0xC0, 0x00, 0x00, 0x03,  // 14
    0xC0, 0x00, 0x00, 0x03,  // 15
    0xC0, 0x00, 0x00, 0x03,  // 16
    0xE0, 0x00, 0x00, 0x07,  // 17
    0xE0, 0x00, 0x00, 0x07,  // 18
    0xE0, 0x00, 0x00, 0x07,  // 19
    0xF0, 0x00, 0x00, 0x0F,  // 20
    0xF0, 0x00, 0x00, 0x0F,  // 21
    0xF8, 0x00, 0x00, 0x1F,  // 22
    0xFC, 0x00, 0x00, 0x3F,  // 23
    0xFE, 0x00, 0x00, 0x7F,  // 24
    0xFF, 0x00, 0x00, 0xFF,  // 25
    0xFF, 0xC0, 0x03, 0xFF,  // 26
    0xFF, 0xF0, 0x1F, 0xFF,  // 27
    0xFF, 0xFF, 0xFF, 0xFF,  // 28
    0xFF, 0xFF, 0xFF, 0xFF,  // 29
    0xFF, 0xFF, 0xFF, 0xFF,  // 30
    0xFF, 0xFF, 0xFF, 0xFF,  // 31
};

static const double IconRefreshInterval = 0.003472222222222222;       // 5/1440 day
static const double PositionRefreshInterval = 0.0006944444444444445;  // 1/1440 day
static const int IconOffsetX = 16;  // the disc's centre column
static const int IconOffsetY = 13;  // one above the disc's centre row

// PlaceMoonMarker - the Moon icon over the sub-lunar point of the map.
//
// Given:
//    window      the saver window (not used)
//    surface     the window's device context
//    map         the map's rectangle; its left and top are used, with
//                MapWidth and MapHeight of the frame just drawn
//    julianDate  Julian date, UT, of the frame
//
// Notes:
//    1. Nothing when the window's options hide the Moon.
//    2. MoonIcon is remade, from the phase of MoonPhase, when the date has
//       moved more than five minutes from its last making; MoonMarkerPos is
//       computed again, from MoonPosition and the sidereal time, when it has
//       moved more than one minute from its last placing (the relayout
//       forces that). Then the icon is drawn.
void PlaceMoonMarker(plat::Window /*window*/, plat::Surface surface, const plat::Rect* map,
                     double julianDate) {
    if (!SaverOptions.showMoon) {
        return;
    }
    if (std::fabs(LastPhaseDate - julianDate) > IconRefreshInterval) {
        LastPhaseDate = julianDate;
        LastPositionDate = -1e10;
        double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
        const double phase = MoonPhase(julianDate, &illuminated, &age, &moonDistance,
                                       &moonDiameter, &sunDistance, &sunDiameter);
        BuildMoonPhaseIcon(surface, "moonicon", 32, 16, 14, 14, phase);
    }
    if (std::fabs(LastPositionDate - julianDate) > PositionRefreshInterval) {
        LastPositionDate = julianDate;
        double longitude, latitude, distance;
        MoonPosition(julianDate, &longitude, &latitude, &distance);
        double rightAscension, declination;
        EclipticToEquatorial(julianDate, longitude, latitude, &rightAscension, &declination);
        double m = MapLongitude(rightAscension, GreenwichSiderealTime(julianDate));
        // From the map's left edge, at the central meridian - 180.
        const double centre = SaverOptions.centreLongitude;
        if (centre != 0) m = Reduce360(m - centre);
        MoonMarkerPos = MoonIconCorner(map, MapWidth, MapHeight, m, declination);
    }
    DrawMoonIcon(surface);
}

// Blackens row of the picture in memory left of column left and right of
// column right, as two one-row rectangles.
static void BlackenOutside(plat::Surface memory, int row, int left, int right, int size) {
    plat::BitBlt(memory, 0, row, left, 1, nullptr, 0, 0, plat::BLACKNESS);
    plat::BitBlt(memory, right + 1, row, size - right, 1, nullptr, 0, 0, plat::BLACKNESS);
}

// MoonIconCorner - where the icon's top-left corner goes.
//
// Given:
//    map                  the map's rectangle; its left and top are used
//    mapWidth, mapHeight  the map's size, pixels, both edges counted
//    mapLongitude         degrees from the map's left edge (180 W), 0..360
//    declination          degrees, -90..90
//
// Returned (function value):
//                         the corner, window coordinates: the icon's column
//                         16, row 13 on the map's column and row of the place
//
// Notes:
//    1. MapColumn and MapRow: the products cut toward zero, never negative
//       for declinations within -90..90.
//    2. Not wrapped: near the map's edges the icon reaches past them.
plat::Point MoonIconCorner(const plat::Rect* map, int mapWidth, int mapHeight,
                           double mapLongitude, double declination) {
    plat::Point corner;
    corner.x = map->left + MapColumn(mapWidth, mapLongitude) - IconOffsetX;
    corner.y = map->top + MapRow(mapHeight, declination) - IconOffsetY;
    return corner;
}

// BuildMoonPhaseIcon - a new MoonIcon, the picture shaded for a phase.
//
// Given:
//    surface    the window's device context (the icon takes its format)
//    name       the picture's bitmap resource
//    size       the picture's side, pixels (MoonIconMask's: 32)
//    centreColumn, radius, centreRow   the disc in the picture
//    phase      0 new Moon .. 0.5 full .. 1
//
// Notes:
//    1. Row by row, everything outside the lit part of the disc is
//       blackened: the lit part runs from the limb on one side to the
//       terminator, an ellipse of half-width w cos(2 pi phase), on the other.
//       The icon is the picture with MoonIconMask.
//    2. When the picture (size by size pixels), the memory for its bits or
//       the icon cannot be had, no new icon is made and the previous one
//       stays.
void BuildMoonPhaseIcon(plat::Surface surface, const char* name, int size, int centreColumn,
                        int radius, int centreRow, double phase) {
    plat::Bitmap picture = plat::LoadBitmapA(plat::ModuleInstance, name);
    if (picture == nullptr) {
        return;
    }
    plat::Surface memory = plat::CreateCompatibleDC(surface);
    if (memory == nullptr) {
        plat::DeleteObject(picture);
        return;
    }
    plat::Bitmap previous = plat::SelectObject(memory, picture);

    // The picture's one red pixel takes the colour of its right neighbour.
    plat::SetPixel(memory, 20, 14, plat::GetPixel(memory, 21, 14));

    // Each row at distance i from the centre keeps columns left..right: the
    // lit part of the disc, bounded by the limb on one side and the
    // terminator, an ellipse of half-width w k, on the other.
    const double k = std::cos(6.283185307179586 * phase);
    const double inverseRadius = 1.0 / radius;
    for (int i = 0; i < radius; ++i) {
        const double w = radius * std::cos(std::asin(i * inverseRadius));
        int left, right;
        if (phase < 0.5) {
            left = static_cast<int>(centreColumn + w * k);
            right = static_cast<int>(centreColumn + w);
        } else {
            left = static_cast<int>(centreColumn - w);
            right = static_cast<int>(centreColumn - w * k);
        }
        BlackenOutside(memory, centreRow + i, left, right, size);
        if (i > 0) {
            BlackenOutside(memory, centreRow - i, left, right, size);
        }
    }

    plat::BitmapObject info = {};
    plat::GetObjectA(picture, sizeof info, &info);
    // MoonIconMask covers size by size pixels: a picture of another size
    // cannot be made into the icon.
    const bool fits = info.bmWidth == size && info.bmHeight == size;
    const long bytes = fits ? static_cast<long>(info.bmPlanes) * info.bmHeight * info.bmWidthBytes : 0;
    plat::MemoryBlock block = bytes > 0 ? plat::GlobalAlloc(plat::GMEM_MOVEABLE, bytes) : nullptr;
    if (block != nullptr) {
        void* bits = plat::GlobalLock(block);
        if (bits != nullptr) {
            plat::GetBitmapBits(picture, bytes, bits);
            plat::Icon icon = plat::CreateIcon(
                plat::ModuleInstance, info.bmWidth, info.bmHeight,
                static_cast<uint8_t>(info.bmPlanes), static_cast<uint8_t>(info.bmBitsPixel),
                MoonIconMask, static_cast<const uint8_t*>(bits));
            if (icon != nullptr) {
                if (MoonIcon != nullptr) {
                    plat::DestroyIcon(MoonIcon);
                }
                MoonIcon = icon;
            }
            plat::GlobalUnlock(block);
        }
        plat::GlobalFree(block);
    }

    plat::SelectObject(memory, previous);
    plat::DeleteDC(memory);
    plat::DeleteObject(picture);
}

// DrawMoonIcon - MoonIcon drawn with its top-left corner at MoonMarkerPos.
//
// Given:
//    surface  the window's device context
//
// Notes:
//    1. The disc in the icon's colours, the map showing through outside it.
//       Nothing when the Moon is off, there is no icon, or the window is a
//       preview.
void DrawMoonIcon(plat::Surface surface) {
    if (SaverOptions.showMoon && MoonIcon != nullptr && plat::PreviewMode == 0) {
        plat::DrawIcon(surface, MoonMarkerPos.x, MoonMarkerPos.y, MoonIcon);
    }
}

// ResetMoonMarkerState - tests only: the state at process start, the icon
// destroyed.
void ResetMoonMarkerState() {
    if (MoonIcon != nullptr) {
        plat::DestroyIcon(MoonIcon);
        MoonIcon = nullptr;
    }
    MoonMarkerPos = {0, 0};
    LastPhaseDate = -1e10;
    LastPositionDate = -1e10;
}
