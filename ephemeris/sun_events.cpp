// sun_events.cpp - sunrise, sunset and civil twilight from the Sun's place
// (SunPosition) and Greenwich mean sidereal time; no correction from UT to
// dynamical time, as everywhere in the ephemeris.
#include "ephemeris/sun_events.h"

#include <cmath>

#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"

namespace {

constexpr double DegreesToRadians = 0.017453292519943295;
constexpr double RadiansToDegrees = 57.29577951308232;
constexpr int64_t SampleSeconds = 600;

double JulianOfUnix(int64_t unixSeconds) { return 2440587.5 + double(unixSeconds) / 86400.0; }

double AltitudeAt(int64_t unixSeconds, double latitude, double longitude) {
    return SunAltitude(JulianOfUnix(unixSeconds), latitude, longitude);
}

// The second of the crossing between a (one side) and b (the other).
int64_t Bisect(int64_t a, int64_t b, double latitude, double longitude, double altitude) {
    const bool aboveAtA = AltitudeAt(a, latitude, longitude) > altitude;
    while (b - a > 1) {
        const int64_t m = a + (b - a) / 2;
        if ((AltitudeAt(m, latitude, longitude) > altitude) == aboveAtA) {
            a = m;
        } else {
            b = m;
        }
    }
    // The nearer second: the crossing lies between a and b.
    const double fa = AltitudeAt(a, latitude, longitude) - altitude;
    const double fb = AltitudeAt(b, latitude, longitude) - altitude;
    return std::fabs(fa) <= std::fabs(fb) ? a : b;
}

}  // namespace

// SunAltitude - the Sun's geometric altitude.
//
// Given:
//    julianDate           Julian date, UT
//    latitude, longitude  the place, degrees, north and east positive
//
// Returned (function value):
//    the altitude of the Sun's centre above the horizon, degrees, without
//    refraction; as accurate as SunPosition (about 0.01 degree)
double SunAltitude(double julianDate, double latitude, double longitude) {
    double ra = 0, dec = 0, distance = 0, trueLongitude = 0;
    SunPosition(julianDate, &ra, &dec, &distance, &trueLongitude);
    const double hourAngle = (GreenwichSiderealTime(julianDate) * 15.0 + longitude - ra) * DegreesToRadians;
    const double phi = latitude * DegreesToRadians, delta = dec * DegreesToRadians;
    double s = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(hourAngle);
    if (s > 1) s = 1;
    if (s < -1) s = -1;
    return std::asin(s) * RadiansToDegrees;
}

SunCrossings SunCrossingsInSpan(double latitude, double longitude, double altitude, int64_t from,
                                int64_t until) {
    SunCrossings result;
    if (until <= from) return result;
    bool above = AltitudeAt(from, latitude, longitude) > altitude;
    const bool startedAbove = above;
    bool crossed = false;
    for (int64_t t = from; t < until && !(result.haveRise && result.haveSet);) {
        const int64_t next = t + SampleSeconds < until ? t + SampleSeconds : until;
        const bool nextAbove = AltitudeAt(next, latitude, longitude) > altitude;
        if (nextAbove != above) {
            crossed = true;
            const int64_t at = Bisect(t, next, latitude, longitude, altitude);
            if (nextAbove && !result.haveRise) {
                result.haveRise = true;
                result.rise = at;
            } else if (!nextAbove && !result.haveSet) {
                result.haveSet = true;
                result.set = at;
            }
        }
        above = nextAbove;
        t = next;
    }
    if (!crossed) {
        result.alwaysAbove = startedAbove;
        result.alwaysBelow = !startedAbove;
    }
    return result;
}
