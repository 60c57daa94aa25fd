// lunar_phase.h - the Moon's phase from a compact theory of its own.
#ifndef TERRALUME_EPHEMERIS_LUNAR_PHASE_H
#define TERRALUME_EPHEMERIS_LUNAR_PHASE_H

// The Moon's phase, illuminated fraction, age and apparent sizes for a Julian date.
double MoonPhase(double julianDate, double* illuminatedFraction, double* age,
                 double* moonDistance, double* moonDiameter,
                 double* sunDistance, double* sunDiameter);

#endif
