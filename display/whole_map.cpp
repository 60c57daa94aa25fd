// whole_map.cpp - the whole map as one picture of a given size, for a file or
// a desktop's wallpaper: the classic palette picture or the realistic map,
// turned to a central meridian, fitted to the frame by stretching, by
// letterboxing or by cropping, with the Moon over the sub-lunar point.
//
// There is no window, no layout and no status line here: the map is drawn at
// the frame's origin for a Julian date the caller gives. The pictures stay
// loaded (and the realistic pair resampled at the map's size) until
// ReleaseWholeMap, so a wallpaper drawn again at the same size costs the
// shading alone.
#include "display/whole_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "display/city_labels.h"
#include "display/day_night_frame.h"
#include "display/status_line.h"
#include "display/moon_marker.h"
#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/earth_image.h"
#include "mapdata/illumination.h"
#include "mapdata/realistic_pictures.h"

namespace {

constexpr double IconRefreshInterval = 0.003472222222222222;  // 5/1440 day, as the marker's

// x mod m for m > 0, in 0..m-1 whatever the sign of x.
int Wrap(int x, int m) {
    const int r = x % m;
    return r < 0 ? r + m : r;
}

// Whether the surface shows more than 256 colours: the realistic map needs it.
bool TrueColour(plat::Surface surface) {
    return plat::GetDeviceCaps(surface, plat::PLANES) * plat::GetDeviceCaps(surface, plat::BITSPIXEL) > 8;
}

// The classic picture's pixels turned by shift columns (picture column
// shift becomes column 0), in scratch; the picture itself when shift is 0.
const uint8_t* TurnedPicture(const uint8_t* pixels, int width, int height, int shift,
                             std::vector<uint8_t>* scratch) {
    if (shift == 0) return pixels;
    const size_t rowBytes = size_t((width + 3) & ~3);
    scratch->resize(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + size_t(y) * rowBytes;
        uint8_t* out = scratch->data() + size_t(y) * rowBytes;
        std::memcpy(out, in + shift, size_t(width - shift));
        std::memcpy(out + (width - shift), in, size_t(shift));
    }
    return scratch->data();
}

// The cities over a whole map: their labels within the part of the map the
// frame shows, clear of the Moon (when avoid is not null).
void DrawWholeMapCities(plat::Surface surface, const plat::Rect& map, const plat::Rect& frame,
                        const MapOptions& options, double julianDate, LabelColours colours, const plat::Rect* avoid) {
    // The regional clock format, when no window has read it: the time
    // separator is never empty once read.
    if (LocaleSettings.timeSeparator[0] == '\0') ReadLocaleSettings();
    const plat::Rect shown = {std::max(map.left, frame.left), std::max(map.top, frame.top),
                              std::min(map.right, frame.right), std::min(map.bottom, frame.bottom)};
    const double centre =
        std::isnan(options.centreLongitude) ? 0.0 : std::clamp(options.centreLongitude, -180.0, 180.0);
    DrawCityLabels(surface, map, shown, centre, UnixSecondsOfJulianDate(julianDate), options.cities, colours, avoid,
                   avoid ? 1 : 0);
}

// The classic Moon icon over the sub-lunar point of map (its pixels right -
// left by bottom - top, its left edge at longitude centre - 180), remade
// when its phase has moved on as the marker's rule says; the icon's
// rectangle comes back (empty when there is no icon).
plat::Rect DrawClassicMoon(plat::Surface surface, const plat::Rect* map, double julianDate, double centre) {
    if (std::fabs(LastPhaseDate - julianDate) > IconRefreshInterval) {
        LastPhaseDate = julianDate;
        LastPositionDate = -1e10;
        double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
        const double phase = MoonPhase(julianDate, &illuminated, &age, &moonDistance, &moonDiameter,
                                       &sunDistance, &sunDiameter);
        BuildMoonPhaseIcon(surface, "moonicon", 32, 16, 14, 14, phase);
    }
    if (MoonIcon == nullptr) return plat::Rect{0, 0, 0, 0};
    double longitude, latitude, distance;
    MoonPosition(julianDate, &longitude, &latitude, &distance);
    double rightAscension, declination;
    EclipticToEquatorial(julianDate, longitude, latitude, &rightAscension, &declination);
    const double fromLeft = Reduce360(MapLongitude(rightAscension, GreenwichSiderealTime(julianDate)) - centre);
    const plat::Point corner = MoonIconCorner(map, map->right - map->left, map->bottom - map->top,
                                              fromLeft, declination);
    plat::DrawIcon(surface, corner.x, corner.y, MoonIcon);
    return plat::Rect{corner.x, corner.y, corner.x + 32, corner.y + 32};
}

// The classic picture, day and night for the Julian date, turned to the
// centre, stretched onto map (nearest pixel) and drawn where it meets
// visible. False when the picture cannot be had.
bool DrawClassicMap(plat::Surface surface, const plat::Rect* map, const plat::Rect* visible,
                    double julianDate, double centre) {
    LoadEarthImage();
    const int wi = EarthImageWidth, hi = EarthImageHeight;
    if (EarthImage == nullptr || wi <= 0 || hi <= 0) return false;
    std::vector<IlluminationEntry> table(static_cast<size_t>(hi));
    double rightAscension = 0, declination = 0, radiusVector = 0, trueLongitude = 0;
    SunPosition(julianDate, &rightAscension, &declination, &radiusVector, &trueLongitude);
    ComputeIllumination(table.data(), wi, hi, declination);
    const int c = SubSolarColumn(rightAscension, GreenwichSiderealTime(julianDate), wi, nullptr);
    plat::BitmapInfoHeader* header = MarkDayPixels(table.data(), c);
    if (header == nullptr) return false;

    // Map column 0 is at longitude centre - 180: picture column shift.
    const int shift = Wrap(int(std::lround(centre * 0.002777777777777778 * wi)), wi);
    std::vector<uint8_t> scratch;
    const uint8_t* pixels = TurnedPicture(EarthPicturePixels(header), wi, hi, shift, &scratch);

    const int mw = map->right - map->left, mh = map->bottom - map->top;
    const int left = std::max(map->left, visible->left), right = std::min(map->right, visible->right);
    const int top = std::max(map->top, visible->top), bottom = std::min(map->bottom, visible->bottom);
    if (right <= left || bottom <= top) return true;
    if (mw == wi && mh == hi) {
        // The picture's own size: one for one.
        plat::SetDIBitsToDevice(surface, left, top, uint32_t(right - left), uint32_t(bottom - top),
                                left - map->left, map->bottom - bottom, 0, uint32_t(hi), pixels, header,
                                plat::DIB_RGB_COLORS);
        return true;
    }
    // The source rectangle that the visible part of the map shows (rows
    // counted from the picture's bottom), drawn in strips, twice as many
    // again whenever one fails, as the frame does.
    const int sx0 = int(int64_t(left - map->left) * wi / mw), sx1 = int(int64_t(right - map->left) * wi / mw);
    const int sy0 = int(int64_t(map->bottom - bottom) * hi / mh), sy1 = int(int64_t(map->bottom - top) * hi / mh);
    plat::SetStretchBltMode(surface, plat::COLORONCOLOR);
    for (int strips = 1;; strips *= 2) {
        bool failed = false;
        for (int k = 0; k < strips && !failed; ++k) {
            const int x0 = left + (right - left) * k / strips, x1 = left + (right - left) * (k + 1) / strips;
            const int s0 = sx0 + (sx1 - sx0) * k / strips, s1 = sx0 + (sx1 - sx0) * (k + 1) / strips;
            failed = plat::StretchDIBits(surface, x0, top, x1 - x0, bottom - top, s0, sy0,
                                         std::max(1, s1 - s0), std::max(1, sy1 - sy0), pixels, header,
                                         plat::DIB_RGB_COLORS, plat::SRCCOPY) == -1;
        }
        if (!failed || (right - left) / (2 * strips) < 1 || (sx1 - sx0) / (2 * strips) < 1) break;
    }
    return true;
}

}  // namespace

// WholeMapPlace - where the map goes in a frame.
//
// Given:
//    width, height  the frame, pixels (1 or more each)
//    fit            MapFit::Stretch, MapFit::Contain or MapFit::Cover
//
// Returned:
//    map            the map's rectangle in the frame's coordinates (right and
//                   bottom excluded): the whole frame when stretched; else
//                   twice as wide as high (to the pixel), centred, the
//                   largest that fits inside the frame (contain) or the
//                   smallest that covers it (cover), and then reaching past
//                   two of its edges; never less than one pixel each way
//
// Notes:
//    1. Any other fit is taken as MapFit::Stretch.
void WholeMapPlace(int width, int height, MapFit fit, plat::Rect* map) {
    int mw = width, mh = height;
    if (fit == MapFit::Contain || fit == MapFit::Cover) {
        const bool wider = int64_t(width) >= 2 * int64_t(height);  // the frame is at least 2:1
        if ((fit == MapFit::Contain) == wider) {
            mh = height;
            mw = 2 * height;
        } else {
            mw = width;
            mh = std::max(1, (width + 1) / 2);
        }
    }
    map->left = (width - mw) / 2;
    map->top = (height - mh) / 2;
    map->right = map->left + mw;
    map->bottom = map->top + mh;
}

// WholeMapMoonSize - the realistic Moon's size on a whole map.
//
// Given:
//    width, height  the frame, pixels
//    fit            as DrawWholeMap's
//
// Returned (function value):
//            RealisticMoonSize of the map's width: the same share of the
//            map as the saver's Moon
int WholeMapMoonSize(int width, int height, MapFit fit) {
    plat::Rect map{};
    WholeMapPlace(width, height, fit, &map);
    return RealisticMoonSize(map.right - map.left);
}

// DrawWholeMap - the whole map as one picture.
//
// Given:
//    surface          a surface width by height pixels (a memory surface with
//                     a bitmap of that size, or a window of that client size)
//    width, height    the picture, pixels, 1 to MaxMapPictureSide each
//    options          the style, classic or realistic; the fit, Stretch: the
//                     map stretched over the whole picture, Contain: as large
//                     as fits, twice as wide as high, centred, black around
//                     it, Cover: the smallest such map that covers the
//                     picture, centred and cropped; the central meridian,
//                     degrees east, -180..180 (cut to that range); whether
//                     the Moon is drawn; the realistic style's twilight
//                     lines
//    julianDate       the time of the map, Julian date, UT
//
// Returned (function value):
//                     false for a size out of range (nothing drawn) or when
//                     not even the classic picture can be had (the frame is
//                     then left as it was, or black with Contain); true
//                     when the picture is drawn
//
// Notes:
//    1. Classic: the 8-bit Earth picture with day and night colours for the
//       Julian date, its columns turned for the centre (to the nearest of its
//       2048 columns), stretched nearest-pixel over the map; unscaled when
//       the map is 2048 by 1024. The Moon: the classic 32 by 32 icon with its
//       column 16, row 13 on the sub-lunar pixel.
//    2. Realistic, only on a surface of more than 256 colours (else classic):
//       the realistic map shaded at the map's size (the twilight lines as
//       the options say), and the lit true-colour Moon centred on the
//       sub-lunar pixel, WholeMapMoonSize(width, height, fit) across. Should its pictures not be had, the
//       classic picture is drawn instead.
//    3. Only pixels inside width by height are drawn, but for the Moon, which
//       may reach past the map's edges as the saver's does. Nothing is drawn
//       outside the map but the black of Contain. No text is drawn but the
//       cities' labels, when the options show them, clear of the Moon.
//    4. The pictures stay loaded for the next call: ReleaseWholeMap frees
//       them. The classic icon is remade, as the marker's is, when the date
//       has moved more than five minutes from its last making.
bool DrawWholeMap(plat::Surface surface, int width, int height, const MapOptions& options,
                  double julianDate) {
    if (width < 1 || height < 1 || width > MaxMapPictureSide || height > MaxMapPictureSide) return false;
    const double centre =
        std::isnan(options.centreLongitude) ? 0.0 : std::clamp(options.centreLongitude, -180.0, 180.0);
    plat::Rect map{};
    WholeMapPlace(width, height, options.fit, &map);
    const plat::Rect frame{0, 0, width, height};
    if (options.fit == MapFit::Contain) plat::FillRect(surface, &frame, plat::GetStockObject(plat::BLACK_BRUSH));

    if (options.style == MapStyle::Realistic && TrueColour(surface) &&
        DrawRealisticMapPart(surface, &map, &frame, julianDate, centre, options.twilightLines,
                             options.clouds)) {
        plat::Rect moon = {0, 0, 0, 0};
        if (options.showMoon) {
            double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
            const double phase = MoonPhase(julianDate, &illuminated, &age, &moonDistance, &moonDiameter,
                                           &sunDistance, &sunDiameter);
            const plat::Point place = RealisticMoonPlace(&map, julianDate, centre);
            const int size = WholeMapMoonSize(width, height, options.fit);
            DrawRealisticMoon(surface, place.x, place.y, size, phase);
            moon = {place.x - size / 2 - 1, place.y - size / 2 - 1, place.x + size / 2 + 1, place.y + size / 2 + 1};
        }
        if (options.showCities) DrawWholeMapCities(surface, map, frame, options, julianDate, LabelColours::Linear,
                                                   options.showMoon ? &moon : nullptr);
        return true;
    }
    bool drawn = false;
    try {
        drawn = DrawClassicMap(surface, &map, &frame, julianDate, centre);
    } catch (const std::bad_alloc&) {
        drawn = false;  // no memory for the table or the turned copy
    }
    if (!drawn) return false;
    plat::Rect moon = {0, 0, 0, 0};
    if (options.showMoon) moon = DrawClassicMoon(surface, &map, julianDate, centre);
    if (options.showCities) DrawWholeMapCities(surface, map, frame, options, julianDate, LabelColours::Palette,
                                               options.showMoon ? &moon : nullptr);
    return true;
}

// ReleaseWholeMap - frees what DrawWholeMap keeps: the realistic pictures
// and map, the realistic Moon's pictures, the Earth picture and its palette.
void ReleaseWholeMap() {
    ReleaseCityLabels();
    ReleaseRealisticFrame();
    ReleaseRealisticMoon();
    if (EarthPalette) {
        plat::DeleteObject(EarthPalette);
        EarthPalette = nullptr;
    }
    if (EarthImage) {
        plat::FreeResource(EarthImage);
        EarthImage = nullptr;
    }
}
