// time_scales.h - the system clock as broken-down time, Julian dates and
// Greenwich mean sidereal time.
//
// Time scale: the Julian date of the UTC clock is the time argument of every
// theory; no correction to dynamical time is applied anywhere.
#ifndef TERRALUME_EPHEMERIS_TIME_SCALES_H
#define TERRALUME_EPHEMERIS_TIME_SCALES_H

#include <ctime>

#include "platform/platform.h"

// The module's time-zone record. Window creation fills it and takes the zone
// names from it; CaptureClock refreshes it on every call.
extern plat::TimeZoneInformation TimeZoneRecord;

// Reads the local wall clock (local non-zero) or UTC (local zero) into
// record: tm_sec, tm_min, tm_hour, tm_mday, tm_mon (0-11), tm_year (since
// 1900), tm_wday (0 = Sunday) and tm_isdst (1 when daylight-saving time is in
// effect, for the UTC reading too). tm_yday is left as it was; milliseconds
// are dropped.
void CaptureClock(std::tm* record, int local);

// Julian date of a civil date and time. monthIndex is 0 (January) to 11;
// year is the full year. Dates before 1582 October 5 are Julian-calendar
// dates, later ones Gregorian. No argument is rejected: out-of-range fields
// pass through the same arithmetic (day 0 of March is the last of February).
double CivilToJulian(int year, int monthIndex, int day, int hour, int minute, int second);

// CivilToJulian of (tm_year + 1900, tm_mon, tm_mday, tm_hour, tm_min, tm_sec).
double TmToJulian(const std::tm* record);

// Greenwich mean sidereal time in hours, 0 to 24, for a Julian date (UT).
double GreenwichSiderealTime(double julianDate);

#endif
