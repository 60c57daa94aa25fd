// lunar_position.cpp - the Moon's geocentric ecliptic place from a periodic
// series of 60 + 60 terms, and the ecliptic-to-equatorial rotation.
#include "ephemeris/lunar_position.h"

#include <cmath>
#include <cstdint>

#include "ephemeris/angles.h"
#include "ephemeris/solar_position.h"

// The periodic terms: five parallel arrays of 60 rows. Each table's argument
// of row i is a = D*d + M*m + M'*m' + F*f with the row's four multipliers.

// Longitude and distance terms: multipliers of D, M, M', F.
static const int8_t LongitudeArguments[60][4] = {
    { 0,  0,  1,  0},
    { 2,  0, -1,  0},
    { 2,  0,  0,  0},
    { 0,  0,  2,  0},
    { 0,  1,  0,  0},
    { 0,  0,  0,  2},
    { 2,  0, -2,  0},
    { 2, -1, -1,  0},
    { 2,  0,  1,  0},
    { 2, -1,  0,  0},
    { 0,  1, -1,  0},
    { 1,  0,  0,  0},
    { 0,  1,  1,  0},
    { 2,  0,  0, -2},
    { 0,  0,  1,  2},
    { 0,  0,  1, -2},
    { 4,  0, -1,  0},
    { 0,  0,  3,  0},
    { 4,  0, -2,  0},
    { 2,  1, -1,  0},
    { 2,  1,  0,  0},
    { 1,  0, -1,  0},
    { 1,  1,  0,  0},
    { 2, -1,  1,  0},
    { 2,  0,  2,  0},
    { 4,  0,  0,  0},
    { 2,  0, -3,  0},
    { 0,  1, -2,  0},
    { 2,  0, -1,  2},
    { 2, -1, -2,  0},
    { 1,  0,  1,  0},
    { 2, -2,  0,  0},
    { 0,  1,  2,  0},
    { 0,  2,  0,  0},
    { 2, -2, -1,  0},
    { 2,  0,  1, -2},
    { 2,  0,  0,  2},
    { 4, -1, -1,  0},
    { 0,  0,  2,  2},
    { 3,  0, -1,  0},
    { 2,  1,  1,  0},
    { 4, -1, -2,  0},
    { 0,  2, -1,  0},
    { 2,  2, -1,  0},
    { 2,  1, -2,  0},
    { 2, -1,  0, -2},
    { 4,  0,  1,  0},
    { 0,  0,  4,  0},
    { 4, -1,  0,  0},
    { 1,  0, -2,  0},
    { 2,  1,  0, -2},
    { 0,  0,  2, -2},
    { 1,  1,  1,  0},
    { 3,  0, -2,  0},
    { 4,  0, -3,  0},
    { 2, -1,  2,  0},
    { 0,  2,  1,  0},
    { 1,  1, -1,  0},
    { 2,  0,  3,  0},
    { 2,  0, -1, -2},
};

// Coefficients of sin a for the longitude, 0.000001 degree.
static const int32_t LongitudeCoefficients[60] = {
    6288774, 1274027, 658314, 213618, -185116, -114332,
    58793, 57066, 53322, 45758, -40923, -34720,
    -30383, 15327, -12528, 10980, 10675, 10034,
    8548, -7888, -6766, -5163, 4987, 4036,
    3994, 3861, 3665, -2689, -2602, 2390,
    -2348, 2236, -2120, -2069, 2048, -1773,
    -1595, 1215, -1110, -892, -810, 759,
    -713, -700, 691, 596, 549, 537,
    520, -487, -399, -381, 351, -340,
    330, 327, -323, 299, 294, 0,
};

// Coefficients of cos a for the distance, 0.001 km.
static const int32_t DistanceCoefficients[60] = {
    -20905355, -3699111, -2955968, -569925, 48888, -3149,
    246158, -152138, -170733, -204586, -129620, 108743,
    104755, 10321, 0, 79661, -34782, -23210,
    -21636, 24208, 30824, -8379, -16675, -12831,
    -10445, -11650, 14403, -7003, 0, 10056,
    6322, -9884, 5751, 0, -4950, 4130,
    0, -3958, 0, 3258, 2616, -1897,
    -2117, 2354, 0, 0, -1423, -1117,
    -1571, -1739, 0, -4421, 0, 0,
    0, 0, 1165, 0, 0, 8752,
};

// Latitude terms: multipliers of D, M, M', F.
static const int8_t LatitudeArguments[60][4] = {
    { 0,  0,  0,  1},
    { 0,  0,  1,  1},
    { 0,  0,  1, -1},
    { 2,  0,  0, -1},
    { 2,  0, -1,  1},
    { 2,  0, -1, -1},
    { 2,  0,  0,  1},
    { 0,  0,  2,  1},
    { 2,  0,  1, -1},
    { 0,  0,  2, -1},
    { 2, -1,  0, -1},
    { 2,  0, -2, -1},
    { 2,  0,  1,  1},
    { 2,  1,  0, -1},
    { 2, -1, -1,  1},
    { 2, -1,  0,  1},
    { 2, -1, -1, -1},
    { 0,  1, -1, -1},
    { 4,  0, -1, -1},
    { 0,  1,  0,  1},
    { 0,  0,  0,  3},
    { 0,  1, -1,  1},
    { 1,  0,  0,  1},
    { 0,  1,  1,  1},
    { 0,  1,  1, -1},
    { 0,  1,  0, -1},
    { 1,  0,  0, -1},
    { 0,  0,  3,  1},
    { 4,  0,  0, -1},
    { 4,  0, -1,  1},
    { 0,  0,  1, -3},
    { 4,  0, -2,  1},
    { 2,  0,  0, -3},
    { 2,  0,  2, -1},
    { 2, -1,  1, -1},
    { 2,  0, -2,  1},
    { 0,  0,  3, -1},
    { 2,  0,  2,  1},
    { 2,  0, -3, -1},
    { 2,  1, -1,  1},
    { 2,  1,  0,  1},
    { 4,  0,  0,  1},
    { 2, -1,  1,  1},
    { 2, -2,  0, -1},
    { 0,  0,  1,  3},
    { 2,  1,  1, -1},
    { 1,  1,  0, -1},
    { 1,  1,  0,  1},
    { 0,  1, -2, -1},
    { 2,  1, -1, -1},
    { 1,  0,  1,  1},
    { 2, -1, -2, -1},
    { 0,  1,  2,  1},
    { 4,  0, -2, -1},
    { 4, -1, -1, -1},
    { 1,  0,  1, -1},
    { 4,  0,  1, -1},
    { 1,  0, -1, -1},
    { 4, -1,  0, -1},
    { 2, -2,  0,  1},
};

// Coefficients of sin a for the latitude, 0.000001 degree.
static const int32_t LatitudeCoefficients[60] = {
    5128122, 280602, 277693, 173237, 55413, 46271,
    32573, 17198, 9266, 8822, 8216, 4324,
    4200, -3359, 2463, 2211, 2065, -1870,
    1828, -1794, -1749, -1565, -1491, -1475,
    -1410, -1344, -1335, 1107, 1021, 833,
    777, 671, 607, 596, 491, -451,
    439, 422, 421, -366, -351, 331,
    315, 302, -283, -229, 223, 223,
    -220, -220, -185, 181, -177, 176,
    166, -164, 132, -119, 115, 107,
};

// The factor applied to a term for the Sun's eccentricity: E for a
// multiplier of M of +-1, E squared for +-2, 1 otherwise.
static double EccentricityFactor(int m, double e, double e2) {
    if (m == 1 || m == -1) {
        return e;
    }
    if (m == 2 || m == -2) {
        return e2;
    }
    return 1.0;
}

// MoonPosition - the Moon's geocentric place, referred to the mean equinox
// of date.
//
// Given:
//    julianDate  Julian date, UT (taken as TT: note 2)
//
// Returned:
//    longitude   ecliptic longitude, degrees, not reduced: up to some 6.3
//                degrees outside 0..360
//    latitude    ecliptic latitude, degrees
//    distance    Earth's centre to the Moon's centre, km
//
// Accuracy:
//    Against JPL DE431 (geometric, mean equinox and ecliptic of date, the
//    date taken as TT), 1900-2100, the largest error at the 110 dates of the
//    reference table tests/ephemeris_reference.h: longitude 19", latitude
//    5.5", distance 13 km.
//
// Notes:
//    1. The fundamental arguments are polynomials in Julian centuries from
//       JD 2451545.0; 60 periodic terms in longitude and distance, 60 in
//       latitude, and the additive terms of A1, A2 and A3. No nutation.
//    2. No correction to dynamical time is applied: read as UT, the place is
//       the one of a moment Delta T earlier, about 38" behind in 2025 (Delta
//       T 69 s, the Moon moving 0.55" a second).
//    3. All three results are always written.
void MoonPosition(double julianDate, double* longitude, double* latitude, double* distance) {
    const double t = (julianDate - 2451545.0) * 2.7378507871321012e-05;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;

    const double lp = 481267.88134236 * t + 218.3164591 - 0.0013268 * t2 +
                      t3 * 1.855835023689734e-06 - t4 * 1.5338834862103876e-08;
    const double d = 445267.1115168 * t + 297.8502042 - 0.00163 * t2 +
                     t3 * 1.8319447192361523e-06 - t4 * 8.844469995135542e-09;
    const double m = 35999.0502909 * t + 357.5291092 - 0.0001536 * t2 +
                     t3 * 4.083299305839118e-08;
    const double mp = 477198.8676313 * t + 0.008997 * t2 + t3 * 1.4347408140719379e-05 +
                      134.9634114 - t4 * 6.797172376291463e-08;
    const double f = 483202.0175273 * t + 93.2720993 - 0.0034029 * t2 -
                     t3 * 2.8360748723766307e-07 + t4 * 1.1583324645839848e-09;
    const double a1 = 131.849 * t + 119.75;
    const double a2 = 479264.29 * t + 53.09;
    const double a3 = 481266.484 * t + 313.45;

    const double e = 1.0 - 0.002516 * t - 0.0000074 * t2;
    const double e2 = e * e;

    const double rlp = ReduceTwoPi(lp * DegreesToRadians);
    const double rd = ReduceTwoPi(d * DegreesToRadians);
    const double rm = ReduceTwoPi(m * DegreesToRadians);
    const double rmp = ReduceTwoPi(mp * DegreesToRadians);
    const double rf = ReduceTwoPi(f * DegreesToRadians);
    const double ra1 = ReduceTwoPi(a1 * DegreesToRadians);
    const double ra2 = ReduceTwoPi(a2 * DegreesToRadians);
    const double ra3 = ReduceTwoPi(a3 * DegreesToRadians);

    double sumL = 0.0;
    double sumR = 0.0;
    for (int i = 0; i < 60; ++i) {
        const int8_t* k = LongitudeArguments[i];
        const double a = k[0] * rd + k[1] * rm + k[2] * rmp + k[3] * rf;
        const double factor = EccentricityFactor(k[1], e, e2);
        sumL += LongitudeCoefficients[i] * std::sin(a) * factor;
        if (DistanceCoefficients[i] != 0) {
            sumR += DistanceCoefficients[i] * std::cos(a) * factor;
        }
    }
    double sumB = 0.0;
    for (int i = 0; i < 60; ++i) {
        const int8_t* k = LatitudeArguments[i];
        const double a = k[0] * rd + k[1] * rm + k[2] * rmp + k[3] * rf;
        sumB += LatitudeCoefficients[i] * std::sin(a) * EccentricityFactor(k[1], e, e2);
    }

    sumL += 3958.0 * std::sin(ra1) + 1962.0 * std::sin(rlp - rf) + 318.0 * std::sin(ra2);
    sumB += -2235.0 * std::sin(rlp) + 382.0 * std::sin(ra3) + 175.0 * std::sin(ra1 - rf) +
            175.0 * std::sin(ra1 + rf) + 127.0 * std::sin(rlp - rmp) - 115.0 * std::sin(rlp + rmp);

    *longitude = rlp * RadiansToDegrees + sumL * 0.000001;
    *latitude = sumB * 0.000001;
    *distance = 385000.56 + sumR * 0.001;
}

// EclipticToEquatorial - ecliptic to equatorial coordinates by the mean
// obliquity of the date.
//
// Given:
//    julianDate      Julian date, UT (taken as TT), choosing the obliquity
//    longitude       ecliptic longitude, degrees
//    latitude        ecliptic latitude, degrees, |latitude| < 90
//
// Returned:
//    rightAscension  degrees, 0..360
//    declination     degrees
void EclipticToEquatorial(double julianDate, double longitude, double latitude,
                          double* rightAscension, double* declination) {
    const double eps = ObliquityOfEcliptic(julianDate) * DegreesToRadians;
    const double l = longitude * DegreesToRadians;
    const double b = latitude * DegreesToRadians;
    const double ra = std::atan2(std::sin(l) * std::cos(eps) - std::tan(b) * std::sin(eps),
                                 std::cos(l));
    *rightAscension = Reduce360(ra * RadiansToDegrees);
    *declination = std::asin(std::sin(b) * std::cos(eps) +
                             std::cos(b) * std::sin(eps) * std::sin(l)) *
                   RadiansToDegrees;
}
