// angles.h - degree and radian conversion, range reduction, and the map's
// column and row of a place in the sky.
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

// Reduce360 - an angle reduced to one turn.
//
// Given:
//    x  degrees
//
// Returned (function value):
//       x - 360 floor(x / 360), degrees, 0..360
inline double Reduce360(double x) { return x - 360.0 * std::floor(x * 0.002777777777777778); }

// Reduce24 - a time of day reduced to one day.
//
// Given:
//    x  hours
//
// Returned (function value):
//       x - 24 floor(x / 24), hours, 0..24
inline double Reduce24(double x) { return x - 24.0 * std::floor(x * 0.041666666666666664); }

// ReduceTwoPi - an angle reduced to one turn.
//
// Given:
//    x  radians
//
// Returned (function value):
//       x - 2 pi floor(x / (2 pi)), radians, 0..2 pi
inline double ReduceTwoPi(double x) { return x - TwoPi * std::floor(x * 0.15915494309189535); }

// ---------------------------------------------------------------------------
// The map: equirectangular, column 0 at 180 degrees west growing eastward,
// row 0 at the North Pole growing southward.

// MapLongitude - the map longitude beneath a body.
//
// Given:
//    rightAscension  the body's, degrees
//    siderealHours   Greenwich sidereal time, hours
//
// Returned (function value):
//                    degrees east of the map's left edge (180 W), 0..360:
//                    rightAscension - 15 siderealHours + 180, reduced
inline double MapLongitude(double rightAscension, double siderealHours) {
    return Reduce360(rightAscension - 15.0 * siderealHours + 180.0);
}

// MapColumn - the column of a map longitude.
//
// Given:
//    width    the map's width, pixels
//    degrees  a map longitude, or a span of longitude
//
// Returned (function value):
//             trunc((width / 360) degrees): the column, or the span's width
//             in columns
inline int MapColumn(int width, double degrees) {
    return static_cast<int>((width * 0.002777777777777778) * degrees);
}

// MapRow - the row of a latitude.
//
// Given:
//    height    the map's height, pixels
//    latitude  degrees, north positive
//
// Returned (function value):
//              trunc(height - (height / 180) (latitude + 90))
inline int MapRow(int height, double latitude) {
    return static_cast<int>(height - (height * 0.005555555555555556) * (latitude + 90.0));
}

#endif
