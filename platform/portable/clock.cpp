// clock.cpp - the clock and the time zone from POSIX, and the test clock.
//
// Local and UTC readings come from clock_gettime through localtime_r and
// gmtime_r; the zone answer from the C library's view of the TZ rule in
// effect. A test clock, once set, stands in for the system clock in every
// reading here (and in the tick count) and moves only when advanced.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/portable/portable.h"

namespace {

bool TestClockActive = false;
int64_t TestClockSeconds = 0;   // Unix seconds
int TestClockMilliseconds = 0;  // 0..999

// The zone's two offsets, found by a search over the year ahead that is
// made once a day (or when TZ changes), not at every clock reading.
struct ZoneOffsets {
    bool valid = false;
    std::string tz;               // the TZ value searched for ...
    bool tzSet = false;           // ... or its absence
    int64_t day = 0;              // Unix day of the search
    long standardOffset = 0;      // seconds east of UTC
    long daylightOffset = 0;
    bool haveStandard = false;
    bool haveDaylight = false;
};
ZoneOffsets Offsets;

bool OriginalZoneSaved = false;
bool OriginalZoneSet = false;   // TZ was in the environment at the first change
std::string OriginalZone;

// The current reading: Unix seconds and milliseconds.
void ReadNow(time_t* seconds, int* milliseconds) {
    if (TestClockActive) {
        *seconds = static_cast<time_t>(TestClockSeconds);
        *milliseconds = TestClockMilliseconds;
        return;
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    *seconds = now.tv_sec;
    *milliseconds = static_cast<int>(now.tv_nsec / 1000000);
}

void ToSystemTime(const std::tm& broken, int milliseconds, plat::SystemTime* out) {
    out->wYear = static_cast<uint16_t>(broken.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(broken.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(broken.tm_wday);
    out->wDay = static_cast<uint16_t>(broken.tm_mday);
    out->wHour = static_cast<uint16_t>(broken.tm_hour);
    out->wMinute = static_cast<uint16_t>(broken.tm_min);
    out->wSecond = static_cast<uint16_t>(broken.tm_sec);
    out->wMilliseconds = static_cast<uint16_t>(milliseconds);
}

// A zone abbreviation widened to 16-bit units, cut to fit and 0-terminated.
void WidenName(const char* name, uint16_t (&out)[32]) {
    size_t n = 0;
    if (name != nullptr) {
        for (; n < 31 && name[n] != '\0'; ++n) {
            out[n] = static_cast<unsigned char>(name[n]);
        }
    }
    for (; n < 32; ++n) {
        out[n] = 0;
    }
}

// The offsets of the zone in effect, searched a week at a time over the
// year from `seconds` (a week finds even a short daylight-saving period);
// kept for the rest of that day while TZ stays the same.
const ZoneOffsets& OffsetsAround(time_t seconds) {
    const char* tz = std::getenv("TZ");
    const int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    if (Offsets.valid && Offsets.day == day && Offsets.tzSet == (tz != nullptr) &&
        (tz == nullptr || Offsets.tz == tz)) {
        return Offsets;
    }
    Offsets = ZoneOffsets();
    for (int week = 0; week <= 53 && !(Offsets.haveStandard && Offsets.haveDaylight); ++week) {
        const time_t probe = seconds + static_cast<time_t>(week) * 7 * 86400;
        std::tm other{};
        localtime_r(&probe, &other);
        if (other.tm_isdst > 0 && !Offsets.haveDaylight) {
            Offsets.daylightOffset = other.tm_gmtoff;
            Offsets.haveDaylight = true;
        } else if (other.tm_isdst <= 0 && !Offsets.haveStandard) {
            Offsets.standardOffset = other.tm_gmtoff;
            Offsets.haveStandard = true;
        }
    }
    Offsets.valid = true;
    Offsets.tz = tz != nullptr ? tz : "";
    Offsets.tzSet = tz != nullptr;
    Offsets.day = day;
    return Offsets;
}

}  // namespace

namespace plat {

void GetLocalTime(SystemTime* time) {
    time_t seconds;
    int milliseconds;
    ReadNow(&seconds, &milliseconds);
    std::tm broken{};
    localtime_r(&seconds, &broken);
    ToSystemTime(broken, milliseconds, time);
}

void GetSystemTime(SystemTime* time) {
    time_t seconds;
    int milliseconds;
    ReadNow(&seconds, &milliseconds);
    std::tm broken{};
    gmtime_r(&seconds, &broken);
    ToSystemTime(broken, milliseconds, time);
}

// The answer follows the local reading now: TIME_ZONE_ID_DAYLIGHT while
// daylight-saving time is in effect, TIME_ZONE_ID_STANDARD otherwise, and
// TIME_ZONE_ID_UNKNOWN for a zone that keeps no daylight-saving time in the
// year around now. Bias is minutes west of UTC in standard time; the
// transition dates are left zero (nothing reads them).
uint32_t GetTimeZoneInformation(TimeZoneInformation* zone) {
    tzset();
    time_t seconds;
    int milliseconds;
    ReadNow(&seconds, &milliseconds);
    std::tm now{};
    localtime_r(&seconds, &now);

    const ZoneOffsets& z = OffsetsAround(seconds);
    const long standardOffset = z.haveStandard ? z.standardOffset : z.daylightOffset;
    const bool haveDaylight = z.haveDaylight;

    std::memset(zone, 0, sizeof *zone);
    zone->Bias = static_cast<int32_t>(-standardOffset / 60);
    zone->StandardBias = 0;
    zone->DaylightBias =
        haveDaylight ? static_cast<int32_t>(-(z.daylightOffset - standardOffset) / 60) : 0;
    WidenName(tzname[0], zone->StandardName);
    WidenName(tzname[1], zone->DaylightName);

    if (now.tm_isdst > 0) {
        return TIME_ZONE_ID_DAYLIGHT;
    }
    return haveDaylight ? TIME_ZONE_ID_STANDARD : TIME_ZONE_ID_UNKNOWN;
}

uint32_t GetTickCount() {
    if (TestClockActive) {
        return static_cast<uint32_t>(TestClockSeconds * 1000 + TestClockMilliseconds);
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec / 1000000));
}

}  // namespace plat

namespace portable {

void SetTestClock(int64_t unixSeconds, int milliseconds) {
    TestClockActive = true;
    TestClockSeconds = unixSeconds;
    TestClockMilliseconds = 0;
    AdvanceTestClock(milliseconds);
}

void AdvanceTestClock(int milliseconds) {
    int64_t total = TestClockMilliseconds + static_cast<int64_t>(milliseconds);
    int64_t carry = total / 1000;
    total %= 1000;
    if (total < 0) {
        total += 1000;
        carry -= 1;
    }
    TestClockSeconds += carry;
    TestClockMilliseconds = static_cast<int>(total);
}

void UseSystemClock() { TestClockActive = false; }

void SetTimeZone(const char* tz) {
    if (!OriginalZoneSaved) {
        const char* original = std::getenv("TZ");
        OriginalZoneSet = original != nullptr;
        OriginalZone = original != nullptr ? original : "";
        OriginalZoneSaved = true;
    }
    if (tz != nullptr) {
        setenv("TZ", tz, 1);
    } else if (OriginalZoneSet) {
        setenv("TZ", OriginalZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace portable
