// solar_position.h - Kepler's equation, the mean obliquity of the ecliptic and
// the Sun's geometric place, referred to the mean equinox of date.
#ifndef TERRALUME_EPHEMERIS_SOLAR_POSITION_H
#define TERRALUME_EPHEMERIS_SOLAR_POSITION_H

// The eccentric anomaly (radians) for a mean anomaly (degrees) and an eccentricity.
double SolveKepler(double meanAnomaly, double eccentricity);

// The mean obliquity of the ecliptic (degrees) for a Julian date.
double ObliquityOfEcliptic(double julianDate);

// The Sun's right ascension, declination, radius vector and true longitude for a Julian date.
void SunPosition(double julianDate, double* rightAscension, double* declination,
                 double* radiusVector, double* trueLongitude);

#endif
