// sun_events.h - the Sun's altitude at a place, and the instants of one day
// at which it crosses the altitudes of sunrise and sunset and of civil
// twilight.
#ifndef TERRALUME_EPHEMERIS_SUN_EVENTS_H
#define TERRALUME_EPHEMERIS_SUN_EVENTS_H

#include <cstdint>

// The altitude of the Sun's centre at sunrise and sunset (the upper limb on
// the horizon, refraction included) and at the ends of civil twilight, deg.
constexpr double SunriseAltitude = -0.833;
constexpr double CivilTwilightAltitude = -6.0;

// The Sun's geometric altitude (degrees) at a place (degrees, north and
// east positive) for a Julian date (UT).
double SunAltitude(double julianDate, double latitude, double longitude);

// The crossings of one altitude within a span of time.
struct SunCrossings {
    bool haveRise = false;  // the first upward crossing
    int64_t rise = 0;       // Unix seconds
    bool haveSet = false;   // the first downward crossing
    int64_t set = 0;
    bool alwaysAbove = false;  // no crossing, and the Sun above all the span
    bool alwaysBelow = false;  // no crossing, and the Sun below all the span
};

// SunCrossingsInSpan - when the Sun's centre crosses an altitude at a place.
//
// Given:
//    latitude, longitude  the place, degrees, north and east positive
//    altitude             degrees (SunriseAltitude, CivilTwilightAltitude)
//    from, until          the span, Unix seconds, from < until (at most
//                         two days)
//
// Returned (function value):
//    the first rising and the first setting crossing in the span, to the
//    second; or, with neither, whether the Sun stayed above or below
//
// Notes:
//    1. The altitude is sampled every 10 minutes and each change of side
//       found to the second by bisection; a grazing pass that rises and
//       sets again within one sample is missed (at most a few seconds of
//       visibility near the polar circles' first sunrise).
SunCrossings SunCrossingsInSpan(double latitude, double longitude, double altitude, int64_t from,
                                int64_t until);

#endif
