// lunar_phase.h - the Moon's phase from a compact theory of its own.
#ifndef TERRALUME_EPHEMERIS_LUNAR_PHASE_H
#define TERRALUME_EPHEMERIS_LUNAR_PHASE_H

// Returns the phase fraction for a Julian date (UT): 0 new Moon, 0.25 first
// quarter, 0.5 full, 0.75 last quarter. Writes the illuminated fraction of the
// disc (0..1), the age in days, the Moon's distance (km) and angular diameter
// (degrees), and the Sun's distance (km) and angular diameter (degrees).
double MoonPhase(double julianDate, double* illuminatedFraction, double* age,
                 double* moonDistance, double* moonDiameter,
                 double* sunDistance, double* sunDiameter);

#endif
