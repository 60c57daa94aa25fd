// lunar_position.h - the Moon's geocentric place from a 60-term periodic
// series, and the rotation from ecliptic to equatorial coordinates.
#ifndef TERRALUME_EPHEMERIS_LUNAR_POSITION_H
#define TERRALUME_EPHEMERIS_LUNAR_POSITION_H

// The Moon's ecliptic longitude, latitude and distance for a Julian date.
void MoonPosition(double julianDate, double* longitude, double* latitude, double* distance);

// Ecliptic longitude and latitude to right ascension and declination, for a Julian date.
void EclipticToEquatorial(double julianDate, double longitude, double latitude,
                          double* rightAscension, double* declination);

#endif
