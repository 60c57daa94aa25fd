// solar_position.cpp - Kepler's equation, the mean obliquity of the ecliptic
// and the Sun's geometric place on a fixed Keplerian ellipse.
#include "ephemeris/solar_position.h"

#include <cmath>

#include "ephemeris/angles.h"

// SolveKepler - the eccentric anomaly of Kepler's equation.
//
// Given:
//    meanAnomaly   M, degrees
//    eccentricity  e, 0 <= e < 1
//
// Returned (function value):
//                  the eccentric anomaly E, radians, not reduced
//
// Notes:
//    1. Newton's method on E - e sin E = M from E = M: at least one step,
//       further steps while the last correction exceeds 1e-6 radians. A NaN
//       correction ends it (and is the result).
double SolveKepler(double meanAnomaly, double eccentricity) {
    const double mr = meanAnomaly * DegreesToRadians;
    double e = mr;
    double d;
    do {
        d = e - eccentricity * std::sin(e) - mr;
        e = e - d / (1.0 - eccentricity * std::cos(e));
    } while (std::fabs(d) > 0.000001);
    return e;
}

// Coefficients of the mean obliquity, degrees per power of U (units of
// 10,000 Julian years from JD 2451545.0): arcseconds / 3600.
static const double ObliquityTerms[11] = {
    23.0 + 26.0 / 60.0 + 21.448 / 3600.0,
    -4680.93 / 3600.0,
    -1.55 / 3600.0,
    1999.25 / 3600.0,
    -51.38 / 3600.0,
    -249.67 / 3600.0,
    -39.05 / 3600.0,
    7.12 / 3600.0,
    27.87 / 3600.0,
    5.79 / 3600.0,
    2.45 / 3600.0,
};

// ObliquityOfEcliptic - the mean obliquity of the ecliptic.
//
// Given:
//    julianDate  Julian date, UT (taken as TT)
//
// Returned (function value):
//                the mean obliquity, degrees
//
// Notes:
//    1. A polynomial of degree 10 in U, units of 10,000 Julian years from
//       JD 2451545.0, valid for |U| < 1; outside that range (and for a NaN
//       date) the value at J2000.0, 23.43929111111111.
double ObliquityOfEcliptic(double julianDate) {
    const double u = (julianDate - 2451545.0) * 2.737850787132101e-07;
    if (!(std::fabs(u) < 1.0)) {
        return 23.43929111111111;
    }
    double power = u;
    double sum = ObliquityTerms[1] * u + ObliquityTerms[0];
    for (int k = 2; k <= 10; ++k) {
        power = power * u;
        sum = sum + ObliquityTerms[k] * power;
    }
    return sum;
}

// SunPosition - the Sun's geometric place, referred to the mean equinox of
// date.
//
// Given:
//    julianDate      Julian date, UT (taken as TT: note 2)
//
// Returned:
//    rightAscension  degrees, 0..360
//    declination     degrees
//    radiusVector    AU
//    trueLongitude   degrees, not reduced: may stray about 2 degrees outside
//                    0..360
//
// Accuracy:
//    Against JPL DE431 (geometric, mean equinox of date, the date taken as
//    TT), 1900-2100, the largest error at the 110 dates of the reference
//    table tests/ephemeris_reference.h: right ascension 38", declination
//    13", radius vector 0.00008 AU, true longitude 36".
//
// Notes:
//    1. A fixed Keplerian ellipse: mean elements are polynomials in Julian
//       centuries from JD 2415020.0, with no planetary perturbation, no
//       nutation and no aberration (the Sun as seen stands 20.5" behind).
//    2. No correction to dynamical time is applied: read as UT, the place is
//       the one of a moment Delta T earlier, about 3" behind in 2025 (Delta T
//       69 s, the Sun moving 0.04" a second).
//    3. All four results are always written.
void SunPosition(double julianDate, double* rightAscension, double* declination,
                 double* radiusVector, double* trueLongitude) {
    const double t = (julianDate - 2415020.0) * 2.7378507871321012e-05;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double l = Reduce360((36000.76892 * t + 0.0003025 * t2) + 279.69668);
    const double m =
        Reduce360(358.47583 + 35999.04975 * t - 0.00015 * t2 - 0.0000033 * t3);
    const double e = 0.01675104 - 0.0000418 * t - 0.000000126 * t2;
    const double ea = SolveKepler(m, e);
    const double v = Reduce360(
        2.0 * std::atan(std::sqrt((1.0 + e) / (1.0 - e)) * std::tan(ea / 2.0)) * RadiansToDegrees);
    const double lambda = (v + l) - m;
    const double eps = ObliquityOfEcliptic(julianDate) * DegreesToRadians;
    const double r = 1.0000002 * (1.0 - e * e) / (1.0 + e * std::cos(v * DegreesToRadians));
    const double lr = lambda * DegreesToRadians;
    *rightAscension =
        Reduce360(std::atan2(std::cos(eps) * std::sin(lr), std::cos(lr)) * RadiansToDegrees);
    *declination = std::asin(std::sin(eps) * std::sin(lr)) * RadiansToDegrees;
    *radiusVector = r;
    *trueLongitude = lambda;
}
