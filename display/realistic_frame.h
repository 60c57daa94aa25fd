// realistic_frame.h - the frame in realistic style: every map pixel shaded by
// the Sun's altitude there, the day picture in daylight, the night picture
// (city lights) after astronomical twilight, a blend in linear light through
// the twilights, and optionally thin lines at the twilights' limits.
#ifndef TERRALUME_DISPLAY_REALISTIC_FRAME_H
#define TERRALUME_DISPLAY_REALISTIC_FRAME_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

extern int TwilightLines;        // not 0: lines at -0.833, -6, -12 and -18 degrees
extern double CentreLongitude;   // the map's central meridian, degrees east, -180..180

// Solar altitudes (degrees) of the limits: the upper limb on the horizon,
// and the ends of civil, nautical and astronomical twilight.
constexpr double SunriseAltitude = -0.833;
constexpr double CivilTwilightEnd = -6.0;
constexpr double NauticalTwilightEnd = -12.0;
constexpr double AstronomicalTwilightEnd = -18.0;

// The day picture's weight, 0 (night) to 1 (day), at a solar altitude.
double TwilightDayWeight(double altitude);

// The sub-solar point of a Julian date (UT): latitude and east longitude
// (-180..180), degrees.
void SubSolarPoint(double julianDate, double* latitude, double* longitude);

// The day picture's weights (0 night .. 65535 day) of map row row, as the
// shading uses them, for a map of width by height pixels, a sub-solar point
// and a central meridian (degrees).
void RealisticRowWeights(int width, int height, double subSolarLatitude, double subSolarLongitude,
                         double centre, int row, uint16_t* weights);

// Shades a map of width by height pixels from the day and night pictures of
// that size (rows top first, packed) into out, whose map row y starts at
// out + y * outStride (pixels; negative for a bottom-up picture).
void ShadeRealisticMap(const uint32_t* day, const uint32_t* night, int width, int height,
                       double subSolarLatitude, double subSolarLongitude, double centre, int lines,
                       uint32_t* out, ptrdiff_t outStride);

// The whole frame for the current UTC time at map on surface: the window
// cleared, the map, the status line; MapWidth, MapHeight and FrameJulianDate
// set as the classic frame sets them. Without its pictures (a damaged
// resource, no memory) the classic frame is drawn instead.
void DrawRealisticFrame(plat::Window window, const plat::Rect* map, plat::Surface surface);

// The map alone, right - left by bottom - top pixels at map's left and top,
// for a Julian date (UT) and CentreLongitude. False, with nothing drawn,
// when the pictures cannot be had.
bool DrawRealisticMap(plat::Surface surface, const plat::Rect* map, double julianDate);

// The pixels of the map last drawn, as drawn (rows bottom first), with its
// place; null when none is held.
const uint32_t* RealisticMapPixels(plat::Rect* place);

// Frees the map's pixels and the pictures (at window destruction).
void ReleaseRealisticFrame();

// Tests only: back to the state at process start, freeing everything.
void ResetRealisticFrameState();

#endif
