// clock.cpp - the clock and the time zone from POSIX, and the test clock.
//
// Local and UTC readings come from clock_gettime through localtime_r and
// gmtime_r; the zone record from localtime_r's view of the TZ rule in effect
// around the reading. A zone file that is no regular file is not left for
// the C library to read (CheckZoneFile). A test clock, once set, stands in
// for the system clock in every reading here (and in the tick count) and
// moves only when advanced.
#include "platform/platform.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/portable/portable.h"

namespace {

bool TestClockActive = false;
int64_t TestClockSeconds = 0;   // Unix seconds
int TestClockMilliseconds = 0;  // 0..999

// A kind of time of the zone: what localtime_r gives for an instant.
struct ZoneKind {
    bool daylight = false;  // tm_isdst > 0
    long offset = 0;        // tm_gmtoff: seconds east of UTC
    std::string name;       // tm_zone, as strftime's %Z
};

bool SameKind(const ZoneKind& a, const ZoneKind& b) {
    return a.daylight == b.daylight && a.offset == b.offset && a.name == b.name;
}

// The kinds of time around an instant: the one in effect then, and the
// other one (daylight-saving time beside standard time, or the reverse)
// found nearby. Searched again when the kind in effect changes, after a day,
// or when TZ changes; a clock reading in between costs one localtime_r.
struct ZoneSearch {
    bool valid = false;
    std::string tz;         // the TZ value searched for ...
    bool tzSet = false;     // ... or its absence
    int64_t from = 0;       // the instant searched from, Unix seconds
    ZoneKind current;
    bool haveOther = false;
    ZoneKind other;
};
ZoneSearch Search;

ZoneKind KindAt(time_t seconds) {
    std::tm broken{};
    localtime_r(&seconds, &broken);
    ZoneKind kind;
    kind.daylight = broken.tm_isdst > 0;
    kind.offset = broken.tm_gmtoff;
    kind.name = broken.tm_zone != nullptr ? broken.tm_zone : "";
    return kind;
}
// The TZ value whose zone file was last looked at (CheckZoneFile).
bool ZoneFileChecked = false;
bool CheckedZoneSet = false;
std::string CheckedZone;

// The file the C library reads for a TZ value, found as tzset finds it:
// /etc/localtime without TZ; TZ itself, less a leading ':', when it is an
// absolute path; else under TZDIR (/usr/share/zoneinfo). Empty for an empty
// TZ, which means UTC.
std::string ZoneFilePath(const char* tz) {
    if (tz == nullptr) return "/etc/localtime";
    if (tz[0] == ':') tz++;
    if (tz[0] == '\0') return std::string();
    if (tz[0] == '/') return tz;
    const char* folder = std::getenv("TZDIR");
    if (folder == nullptr || folder[0] == '\0') folder = "/usr/share/zoneinfo";
    return std::string(folder) + "/" + tz;
}

// Makes sure the zone file the C library is about to read is a regular
// file, once for each TZ value. Anything else there (a FIFO, whose opening
// would block for good, a device) is not read: TZ becomes UTC, as the C
// library takes a zone it cannot read, with one warning.
void CheckZoneFile() {
    const char* tz = std::getenv("TZ");
    if (ZoneFileChecked && CheckedZoneSet == (tz != nullptr) && (tz == nullptr || CheckedZone == tz)) {
        return;
    }
    const std::string path = ZoneFilePath(tz);
    struct stat info;
    if (!path.empty() && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        std::string shown = path;
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        }
        std::fprintf(stderr, "terralume: the time zone file %s is not a regular file; using UTC\n",
                     shown.c_str());
        setenv("TZ", "UTC0", 1);
        tz = std::getenv("TZ");
    }
    ZoneFileChecked = true;
    CheckedZoneSet = tz != nullptr;
    CheckedZone = tz != nullptr ? tz : "";
}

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

// The kinds of time around `seconds`, whose kind is `now`. The other kind
// is the first one of the other sort found a day at a time over the year
// ahead (the one that comes next), else over the year behind.
const ZoneSearch& SearchAround(time_t seconds, const ZoneKind& now) {
    const char* tz = std::getenv("TZ");
    if (Search.valid && Search.tzSet == (tz != nullptr) && (tz == nullptr || Search.tz == tz) &&
        seconds >= Search.from && seconds - Search.from < 86400 && SameKind(Search.current, now)) {
        return Search;
    }
    Search = ZoneSearch();
    Search.valid = true;
    Search.tz = tz != nullptr ? tz : "";
    Search.tzSet = tz != nullptr;
    Search.from = seconds;
    Search.current = now;
    for (int direction : {1, -1}) {
        for (int day = 1; day <= 366 && !Search.haveOther; ++day) {
            const ZoneKind probe = KindAt(seconds + static_cast<time_t>(direction) * day * 86400);
            if (probe.daylight != now.daylight) {
                Search.other = probe;
                Search.haveOther = true;
            }
        }
    }
    return Search;
}

}  // namespace

namespace plat {

void GetLocalTime(SystemTime* time) {
    CheckZoneFile();
    time_t seconds;
    int milliseconds;
    ReadNow(&seconds, &milliseconds);
    std::tm broken{};
    localtime_r(&seconds, &broken);
    ToSystemTime(broken, milliseconds, time);
}

void GetSystemTime(SystemTime* time) {
    CheckZoneFile();  // gmtime_r too reads the zone, the first time
    time_t seconds;
    int milliseconds;
    ReadNow(&seconds, &milliseconds);
    std::tm broken{};
    gmtime_r(&seconds, &broken);
    ToSystemTime(broken, milliseconds, time);
}

// The record describes the kinds of time around the reading now, as
// localtime_r gives them: the kind in effect, its name and offset, and the
// other kind found nearby. The answer is TIME_ZONE_ID_DAYLIGHT while
// daylight-saving time is in effect, TIME_ZONE_ID_STANDARD otherwise, and
// TIME_ZONE_ID_UNKNOWN for a zone that keeps no daylight-saving time in the
// years around now. Bias is minutes west of UTC in standard time (that of
// the kind in effect, when the zone keeps no other); the transition dates
// are left zero (nothing reads them).
uint32_t GetTimeZoneInformation(TimeZoneInformation* zone) {
    CheckZoneFile();
    tzset();
    time_t seconds;
    int milliseconds;
    ReadNow(&seconds, &milliseconds);
    const ZoneKind now = KindAt(seconds);
    const ZoneSearch& around = SearchAround(seconds, now);
    const ZoneKind& standardKind = now.daylight && around.haveOther ? around.other : now;
    const ZoneKind& daylightKind = !now.daylight && around.haveOther ? around.other : now;

    std::memset(zone, 0, sizeof *zone);
    zone->Bias = static_cast<int32_t>(-standardKind.offset / 60);
    zone->StandardBias = 0;
    zone->DaylightBias = static_cast<int32_t>(-(daylightKind.offset - standardKind.offset) / 60);
    WidenName(standardKind.name.c_str(), zone->StandardName);
    WidenName(daylightKind.name.c_str(), zone->DaylightName);

    if (now.daylight) return TIME_ZONE_ID_DAYLIGHT;
    return around.haveOther ? TIME_ZONE_ID_STANDARD : TIME_ZONE_ID_UNKNOWN;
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
    CheckZoneFile();
    tzset();
}

}  // namespace portable
