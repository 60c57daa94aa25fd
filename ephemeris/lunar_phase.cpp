// lunar_phase.cpp - the Moon's phase, age and apparent size from a compact
// theory: the Sun on a fixed Keplerian ellipse, the Moon's mean longitude
// with the evection, annual equation, equation of the centre and variation.
#include "ephemeris/lunar_phase.h"

#include <cmath>

#include "ephemeris/angles.h"
#include "ephemeris/solar_position.h"

// Elements at the epoch JD 2444238.5 (1980 January 0.0).
static const double PhaseEpoch = 2444238.5;
static const double SunMeanMotion = 0.9856473320990837;       // degrees/day, 360 / 365.2422
static const double SunLongitudeAtEpoch = 278.83354;           // degrees
static const double SunPerigeeLongitude = 282.596403;          // degrees
static const double EarthEccentricity = 0.016718;
static const double EarthEccentricityRatio = 1.0340044870138985;  // (1 + e) / (1 - e)
static const double EarthEccentricityScale = 1.0002795696613507;  // 1 / (1 - e^2)
static const double EarthSemiMajorAxis = 149598022.29063168;   // km
static const double SunDiameterAtAxis = 0.533128;               // degrees
static const double MoonLongitudeAtEpoch = 64.975464;           // degrees
static const double MoonMeanMotion = 13.1763966;                // degrees/day
static const double MoonPerigeeAtEpoch = 349.383063;            // degrees
static const double MoonPerigeeMotion = 0.1114041;              // degrees/day
static const double MoonEccentricity = 0.0549;
static const double MoonSemiLatusRectum = 383242.41154199;      // km, 384401 (1 - 0.0549^2)
static const double MoonInverseSemiMajorAxis = 2.6014500482568984e-06;  // per km, 1 / 384401
static const double MoonDiameterAtAxis = 0.5181;                // degrees
static const double SynodicMonth = 29.53058868;                 // days

static double SinDegrees(double x) { return std::sin(x * DegreesToRadians); }
static double CosDegrees(double x) { return std::cos(x * DegreesToRadians); }

// MoonPhase - the Moon's phase, age and apparent size, and the Sun's.
//
// Given:
//    julianDate           Julian date, UT
//
// Returned (function value):
//                         the phase: 0 new Moon, 0.25 first quarter, 0.5
//                         full, 0.75 last quarter; 0..1
//
// Returned:
//    illuminatedFraction  the lit part of the disc, 0..1
//    age                  days since new Moon, 0..29.53058868
//    moonDistance         km
//    moonDiameter         degrees
//    sunDistance          km
//    sunDiameter          degrees
//
// Accuracy:
//    Against JPL DE431 (the phase from the apparent ecliptic longitudes of
//    the Moon and the Sun, (Moon - Sun) / 360), 1900-2100, the largest error
//    at the 110 dates of the reference table tests/ephemeris_reference.h:
//    phase 0.00101 (0.365 degrees of elongation, some 43 minutes of the
//    Moon's motion), illuminated fraction 0.0037.
//
// Notes:
//    1. A low-precision theory, independent of MoonPosition (only
//       SolveKepler is shared with the solar theory), meant for shading the
//       Moon icon: the Sun on a fixed Keplerian ellipse from the epoch JD
//       2444238.5 (1980 January 0.0), the Moon's mean longitude with the
//       evection, the annual equation, the equation of the centre and the
//       variation.
//    2. The illuminated fraction is (1 - cos a) / 2 for the age angle a, the
//       elongation in longitude; the distances and diameters come from the
//       same fixed ellipses and are rougher than the phase.
double MoonPhase(double julianDate, double* illuminatedFraction, double* age,
                 double* moonDistance, double* moonDiameter, double* sunDistance,
                 double* sunDiameter) {
    const double day = julianDate - PhaseEpoch;

    // The Sun.
    const double n = Reduce360(day * SunMeanMotion);
    const double m = Reduce360(n + SunLongitudeAtEpoch - SunPerigeeLongitude);
    const double ec = SolveKepler(m, EarthEccentricity);
    const double v =
        2.0 * std::atan(std::sqrt(EarthEccentricityRatio) * std::tan(ec / 2.0)) * RadiansToDegrees;
    const double sunLongitude = Reduce360(v + SunPerigeeLongitude);
    const double f = (1.0 + EarthEccentricity * CosDegrees(v)) * EarthEccentricityScale;

    // The Moon.
    const double ml = Reduce360(day * MoonMeanMotion + MoonLongitudeAtEpoch);
    const double mm = Reduce360(ml - day * MoonPerigeeMotion - MoonPerigeeAtEpoch);
    const double ev = 1.2739 * SinDegrees(2.0 * (ml - sunLongitude) - mm);
    const double ae = 0.1858 * SinDegrees(m);
    const double a3 = 0.37 * SinDegrees(m);
    const double mmp = mm + ev - ae - a3;
    const double mec = 6.2886 * SinDegrees(mmp);
    const double a4 = 0.214 * SinDegrees(2.0 * mmp);
    const double lp = ((mec + ev) + ml - ae) + a4;
    const double variation = 0.6583 * SinDegrees(2.0 * (lp - sunLongitude));

    // The age angle and what follows from it.
    const double a = (lp + variation) - sunLongitude;
    const double phase = Reduce360(a) * 0.002777777777777778;
    *illuminatedFraction = (1.0 - CosDegrees(a)) * 0.5;
    *age = phase * SynodicMonth;
    *moonDistance = MoonSemiLatusRectum / (1.0 + MoonEccentricity * CosDegrees(mec + mmp));
    *moonDiameter = MoonDiameterAtAxis / (*moonDistance * MoonInverseSemiMajorAxis);
    *sunDistance = EarthSemiMajorAxis / f;
    *sunDiameter = f * SunDiameterAtAxis;
    return phase;
}
