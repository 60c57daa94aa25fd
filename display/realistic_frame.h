// realistic_frame.h - the frame in realistic style: every map pixel shaded by
// the Sun's altitude there, the day picture in daylight, the night picture
// (city lights) after astronomical twilight, a blend in linear light through
// the twilights, and optionally thin lines at the twilights' limits.
#ifndef TERRALUME_DISPLAY_REALISTIC_FRAME_H
#define TERRALUME_DISPLAY_REALISTIC_FRAME_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Solar altitudes (degrees) of the limits: the upper limb on the horizon,
// and the ends of civil, nautical and astronomical twilight.
constexpr double SunriseAltitude = -0.833;
constexpr double CivilTwilightEnd = -6.0;
constexpr double NauticalTwilightEnd = -12.0;
constexpr double AstronomicalTwilightEnd = -18.0;

// The day picture's weight, 0 (night) to 1 (day), at a solar altitude.
double TwilightDayWeight(double altitude);

// The sub-solar point of a Julian date.
void SubSolarPoint(double julianDate, double* latitude, double* longitude);

// The day picture's weights of one map row, as the shading uses them.
void RealisticRowWeights(int width, int height, double subSolarLatitude, double subSolarLongitude,
                         double centre, int row, uint16_t* weights);

// Shades a map from its day and night pictures for a sub-solar point.
void ShadeRealisticMap(const uint32_t* day, const uint32_t* night, int width, int height,
                       double subSolarLatitude, double subSolarLongitude, double centre, int lines,
                       uint32_t* out, ptrdiff_t outStride);

// Draws the whole frame in realistic style for the current UTC time.
void DrawRealisticFrame(plat::Window window, const plat::Rect* map, plat::Surface surface);

// Draws the realistic map alone for a Julian date, at the saver window's
// central meridian and with its twilight lines (lines at -0.833, -6, -12 and
// -18 degrees) as its options say.
bool DrawRealisticMap(plat::Surface surface, const plat::Rect* map, double julianDate);

// Draws a part of the realistic map for a Julian date and a central meridian.
bool DrawRealisticMapPart(plat::Surface surface, const plat::Rect* map, const plat::Rect* visible,
                          double julianDate, double centre, bool lines);

// The pixels of the realistic map last drawn and its place, or null.
const uint32_t* RealisticMapPixels(plat::Rect* place);

// Frees the map's pixels and the pictures.
void ReleaseRealisticFrame();

// Tests only: back to the state at process start, freeing everything.
void ResetRealisticFrameState();

#endif
