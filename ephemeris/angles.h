// angles.h - degree and radian conversion and range reduction.
//
// Angles cross every interface in degrees; radians live only inside
// computations. The reciprocals are multiplied in as the doubles nearest
// 1/360, 1/24 and 1/(2 pi): results depend on that, not on a division.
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

#endif
