// solar_position.h - Kepler's equation, the mean obliquity of the ecliptic and
// the Sun's geometric place, referred to the mean equinox of date.
#ifndef TERRALUME_EPHEMERIS_SOLAR_POSITION_H
#define TERRALUME_EPHEMERIS_SOLAR_POSITION_H

// Eccentric anomaly in radians (not reduced) for a mean anomaly in degrees and
// an eccentricity 0 <= e < 1, by Newton's method to 1e-6 radians.
double SolveKepler(double meanAnomaly, double eccentricity);

// Mean obliquity of the ecliptic in degrees for a Julian date; outside ten
// thousand years of JD 2451545.0 the value at that epoch.
double ObliquityOfEcliptic(double julianDate);

// The Sun for a Julian date (UT): right ascension in degrees 0..360,
// declination in degrees, radius vector in AU, true longitude in degrees (not
// reduced). No nutation, no aberration. All four are always written.
void SunPosition(double julianDate, double* rightAscension, double* declination,
                 double* radiusVector, double* trueLongitude);

#endif
