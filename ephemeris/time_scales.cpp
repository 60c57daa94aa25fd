// time_scales.cpp - the clock as broken-down time, Julian dates of civil
// dates, and Greenwich mean sidereal time.
#include "ephemeris/time_scales.h"

#include <cmath>

#include "ephemeris/angles.h"

plat::TimeZoneInformation TimeZoneRecord;

// CaptureClock - the local wall clock or UTC as broken-down time.
//
// Given:
//    local   non-zero: the local wall clock; zero: UTC
//
// Returned:
//    record  tm_sec, tm_min, tm_hour, tm_mday, tm_mon (0-11), tm_year (since
//            1900), tm_wday (0 = Sunday) and tm_isdst written; tm_yday left
//            as it was
//
// Notes:
//    1. tm_isdst is 1 only when the zone query answers TIME_ZONE_ID_DAYLIGHT,
//       for the UTC reading as well.
//    2. The milliseconds are dropped.
//    3. The zone query refreshes TimeZoneRecord.
void CaptureClock(std::tm* record, int local) {
    plat::SystemTime now;
    if (local != 0) {
        plat::GetLocalTime(&now);
    } else {
        plat::GetSystemTime(&now);
    }
    record->tm_sec = now.wSecond;
    record->tm_min = now.wMinute;
    record->tm_hour = now.wHour;
    record->tm_mday = now.wDay;
    record->tm_mon = now.wMonth - 1;
    record->tm_year = now.wYear - 1900;
    record->tm_wday = now.wDayOfWeek;
    record->tm_isdst =
        plat::GetTimeZoneInformation(&TimeZoneRecord) == plat::TIME_ZONE_ID_DAYLIGHT ? 1 : 0;
}

// CivilToJulian - the Julian date of a civil date and time.
//
// Given:
//    year        the full calendar year
//    monthIndex  0 (January) to 11
//    day, hour, minute, second   as on the clock, not checked
//
// Returned (function value):
//                the Julian date, days, in the time scale of the clock given
//
// Notes:
//    1. Dates before 1582 October 5 are Julian-calendar dates, later ones
//       Gregorian.
//    2. No argument is rejected: fields out of their range pass through the
//       same arithmetic (day 0 of March is the last of February, hour 24 the
//       next day's 0h). The integer steps truncate toward zero on 32-bit
//       integers.
double CivilToJulian(int year, int monthIndex, int day, int hour, int minute, int second) {
    int m = monthIndex + 1;
    int y = year;
    if (m <= 2) {
        y = year - 1;
        m = m + 12;
    }
    int b = 0;
    const bool julianCalendar =
        year < 1582 || (year == 1582 && monthIndex < 9) ||
        (year == 1582 && monthIndex == 9 && day < 5);
    if (!julianCalendar) {
        const int a = y / 100;
        b = 2 - a + a / 4;
    }
    const int n = static_cast<int>(365.25 * (y + 4716)) +
                  static_cast<int>(30.6001 * (m + 1)) + day + b;
    const int s = (hour * 60 + minute) * 60 + second;
    return (n - 1524.5) + s * 1.1574074074074073e-05;
}

// TmToJulian - the Julian date of a tm record.
//
// Given:
//    record  tm_year (since 1900), tm_mon (0-11), tm_mday, tm_hour, tm_min,
//            tm_sec
//
// Returned (function value):
//            CivilToJulian of that civil date and time
double TmToJulian(const std::tm* record) {
    return CivilToJulian(record->tm_year + 1900, record->tm_mon, record->tm_mday,
                         record->tm_hour, record->tm_min, record->tm_sec);
}

// JulianDateNow - the Julian date of the UTC clock now.
//
// Returned (function value):
//    days, UTC: CaptureClock's UTC reading through TmToJulian, whole
//    seconds, as the saver's frame reads its time
double JulianDateNow() {
    std::tm utc{};
    CaptureClock(&utc, 0);
    return TmToJulian(&utc);
}

// UnixToJulian - the Julian date of a Unix time.
//
// Given:
//    unixSeconds  seconds since 1970-01-01T00:00:00 UTC
//
// Returned (function value):
//                 days, UTC: unixSeconds / 86400 + 2440587.5 (the Julian
//                 date of the Unix epoch), which for whole seconds of a
//                 Gregorian date is TmToJulian's value within rounding
double UnixToJulian(int64_t unixSeconds) { return double(unixSeconds) / 86400.0 + 2440587.5; }

// GreenwichSiderealTime - Greenwich mean sidereal time.
//
// Given:
//    julianDate  Julian date, UT
//
// Returned (function value):
//                Greenwich mean sidereal time, hours, 0..24
//
// Notes:
//    1. A polynomial in Julian centuries of the preceding 0h UT from
//       JD 2415020.0, plus the sidereal hours since that 0h.
double GreenwichSiderealTime(double julianDate) {
    const double x = julianDate + 0.5;
    const double j0 = std::floor(x) - 0.5;
    const double t = (j0 - 2415020.0) * 2.7378507871321012e-05;
    const double h = (x - std::floor(x)) * 24.0;
    const double s = h * 1.002737908 + ((t * 0.00002581 + 2400.051262) * t + 6.6460656);
    return Reduce24(s);
}
