// angles.h - degree and radian conversion, range reduction, and the map's
// columns and rows of a place in the sky.
//
// Angles cross every interface in degrees; radians live only inside
// computations. The reciprocals are multiplied in as the doubles nearest
// 1/360, 1/180, 1/24 and 1/(2 pi): results depend on that, not on a division.
#ifndef TERRALUME_EPHEMERIS_ANGLES_H
#define TERRALUME_EPHEMERIS_ANGLES_H

#include <cmath>

constexpr double DegreesToRadians = 0.017453292519943295;
constexpr double RadiansToDegrees = 57.29577951308232;
constexpr double TwoPi = 6.283185307179586;

// x reduced to 0..360 degrees.
inline double Reduce360(double x) { return x - 360.0 * std::floor(x * 0.002777777777777778); }

// x reduced to 0..24 hours.
inline double Reduce24(double x) { return x - 24.0 * std::floor(x * 0.041666666666666664); }

// x reduced to 0..2 pi radians.
inline double ReduceTwoPi(double x) { return x - TwoPi * std::floor(x * 0.15915494309189535); }

// ---------------------------------------------------------------------------
// The map: equirectangular, column 0 at 180 degrees west growing eastward,
// row 0 at the North Pole growing southward.

// The map longitude (degrees east of 180 W, 0..360) beneath a body of that
// right ascension (degrees) at that Greenwich sidereal time (hours).
inline double MapLongitude(double rightAscension, double siderealHours) {
    return Reduce360(rightAscension - 15.0 * siderealHours + 180.0);
}

// The column of a map longitude (degrees) on a map width pixels wide, cut
// toward zero; of a span of longitude, its width in columns.
inline int MapColumn(int width, double degrees) {
    return static_cast<int>((width * 0.002777777777777778) * degrees);
}

// The row of a latitude (degrees, north positive) on a map height pixels
// high, cut toward zero.
inline int MapRow(int height, double latitude) {
    return static_cast<int>(height - (height * 0.005555555555555556) * (latitude + 90.0));
}

#endif
