// lunar_position.h - the Moon's geocentric place from a 60-term periodic
// series, and the rotation from ecliptic to equatorial coordinates.
#ifndef TERRALUME_EPHEMERIS_LUNAR_POSITION_H
#define TERRALUME_EPHEMERIS_LUNAR_POSITION_H

// The Moon for a Julian date (UT): ecliptic longitude in degrees (not reduced),
// latitude in degrees, distance from the Earth's centre in km, referred to the
// mean equinox of date. All three are always written.
void MoonPosition(double julianDate, double* longitude, double* latitude, double* distance);

// Ecliptic longitude and latitude (degrees) to right ascension (degrees,
// 0..360) and declination (degrees), by the mean obliquity of the date.
void EclipticToEquatorial(double julianDate, double longitude, double latitude,
                          double* rightAscension, double* declination);

#endif
