// time_scales.h - the system clock as broken-down time, Julian dates and
// Greenwich mean sidereal time.
//
// Time scale: the Julian date of the UTC clock is the time argument of every
// theory; no correction to dynamical time is applied anywhere.
#ifndef TERRALUME_EPHEMERIS_TIME_SCALES_H
#define TERRALUME_EPHEMERIS_TIME_SCALES_H

#include <cstdint>
#include <ctime>

#include "platform/platform.h"

// The module's time-zone record. Window creation fills it and takes the zone
// names from it; CaptureClock refreshes it on every call.
extern plat::TimeZoneInformation TimeZoneRecord;

// Reads the local wall clock or UTC into a tm record.
void CaptureClock(std::tm* record, int local);

// The Julian date of a civil date and time.
double CivilToJulian(int year, int monthIndex, int day, int hour, int minute, int second);

// The Julian date of a tm record's civil date and time.
double TmToJulian(const std::tm* record);

// The Julian date of the UTC clock now, to the whole second.
double JulianDateNow();

// The Julian date of a Unix time in seconds.
double UnixToJulian(int64_t unixSeconds);

// The Julian date of the UTC clock now, to the whole second.
double JulianDateNow();

// The Julian date of a Unix time in seconds.
double UnixToJulian(int64_t unixSeconds);

// Greenwich mean sidereal time (hours) for a Julian date.
double GreenwichSiderealTime(double julianDate);

#endif
