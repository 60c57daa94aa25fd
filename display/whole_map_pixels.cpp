// whole_map_pixels.cpp - the whole map in realistic style drawn once into
// memory, three bytes a pixel, for a file (render --fill).
//
// DrawWholeMap keeps the pictures resampled at the map's size and the
// shaded map beside them, so that a wallpaper drawn again costs the shading
// alone; for a map drawn once that is three copies of it in memory. Here
// nothing is kept: the map is shaded in bands straight from its pictures'
// sources into the caller's pixels (DrawRealisticMapPixels), and the Moon
// laid over those pixels. The pixels are those DrawWholeMap draws.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "display/whole_map.h"
#include "ephemeris/lunar_phase.h"
#include "platform/platform.h"

// DrawWholeMapPixels - the whole map in realistic style as one picture in
// memory.
//
// Given:
//    pixels           the picture: pixel (x, y) red, green, blue at pixels +
//                     y stride + 3 x, rows top first
//    stride           bytes from one row to the next, 3 width or more
//    width, height    the picture, pixels, 1 to MaxMapPictureSide each
//    options          as DrawWholeMap's; a style other than realistic draws
//                     nothing
//    julianDate       the time of the map, Julian date, UT
//
// Returned (function value):
//                     true when the picture is drawn; false for a size out
//                     of range, another style, the cities shown (their
//                     labels are drawn on a surface), or pictures that cannot be
//                     had (the picture may then be part drawn: DrawWholeMap,
//                     which draws the classic picture instead, serves)
//
// Notes:
//    1. Every pixel is written: the realistic map where it meets the
//       picture (the twilight lines as the options say), black around it
//       with Contain, and the lit Moon centred on the sub-lunar pixel,
//       WholeMapMoonSize(width, height, fit) across: the pixels
//       DrawWholeMap draws on a true-colour surface.
//    2. Nothing is kept from one call to the next but the Moon's pictures
//       (ReleaseWholeMap frees them).
bool DrawWholeMapPixels(uint8_t* pixels, size_t stride, int width, int height, const MapOptions& options,
                        double julianDate) {
    if (pixels == nullptr || width < 1 || height < 1 || width > MaxMapPictureSide ||
        height > MaxMapPictureSide || stride < 3 * size_t(width))
        return false;
    // The cities' labels are text, which only a surface draws.
    if (options.style != MapStyle::Realistic || options.showCities) return false;
    const double centre =
        std::isnan(options.centreLongitude) ? 0.0 : std::clamp(options.centreLongitude, -180.0, 180.0);
    plat::Rect map{};
    WholeMapPlace(width, height, options.fit, &map);
    // Around the map (Contain) the picture is black.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        if (y < map.top || y >= map.bottom) {
            std::memset(row, 0, 3 * size_t(width));
            continue;
        }
        if (map.left > 0) std::memset(row, 0, 3 * size_t(map.left));
        if (map.right < width) std::memset(row + 3 * size_t(map.right), 0, 3 * size_t(width - map.right));
    }
    if (!DrawRealisticMapPixels(pixels, stride, width, height, &map, julianDate, centre,
                                options.twilightLines, options.clouds))
        return false;
    if (options.showMoon) {
        double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
        const double phase =
            MoonPhase(julianDate, &illuminated, &age, &moonDistance, &moonDiameter, &sunDistance, &sunDiameter);
        const plat::Point place = RealisticMoonPlace(&map, julianDate, centre);
        DrawRealisticMoonPixels(pixels, stride, width, height, &map, place.x, place.y,
                                WholeMapMoonSize(width, height, options.fit), phase);
    }
    return true;
}
