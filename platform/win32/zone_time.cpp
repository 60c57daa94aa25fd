// zone_time.cpp - local time in any zone of the tz database on Windows.
//
// Windows 10 (1903 and later) carries the tz database's zones in icu.dll,
// updated with the system; it is loaded by name, once, and asked through
// ICU's stable C API (the few ucal_ functions below, declared here as ICU
// documents them). Where there is no icu.dll (older Windows, Wine) the rules
// the program carries serve: made from tzdata by tools/make_cities,
// transitions to 2037 and the POSIX rule after. The abbreviation always
// comes from the carried rules when they know the zone, as ICU names zones
// by the locale's conventions ("GMT+1") rather than by the tz database's.
#include "platform/platform.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/portable/zone_rules.h"

namespace {

// ICU's C API (unicode/ucal.h): a calendar is an opaque pointer, times are
// milliseconds since 1970 as doubles, errors a code above 0.
using UChar = wchar_t;  // UTF-16 on Windows
using UErrorCode = int;
using UCalendar = void;
using UBool = int8_t;
constexpr int UCAL_GREGORIAN = 1;
constexpr int UCAL_ZONE_OFFSET = 15;
constexpr int UCAL_DST_OFFSET = 16;

using OpenFunction = UCalendar* (*)(const UChar*, int32_t, const char*, int, UErrorCode*);
using CloseFunction = void (*)(UCalendar*);
using SetMillisFunction = void (*)(UCalendar*, double, UErrorCode*);
using GetFunction = int32_t (*)(const UCalendar*, int, UErrorCode*);
using CanonicalFunction = int32_t (*)(const UChar*, int32_t, UChar*, int32_t, UBool*, UErrorCode*);
using DefaultZoneFunction = int32_t (*)(UChar*, int32_t, UErrorCode*);

struct Icu {
    bool tried = false;
    OpenFunction open = nullptr;
    CloseFunction close = nullptr;
    SetMillisFunction setMillis = nullptr;
    GetFunction get = nullptr;
    CanonicalFunction canonical = nullptr;
    DefaultZoneFunction defaultZone = nullptr;
};

std::mutex ZoneLock;
Icu IcuCalls;
std::map<std::string, zones::ZoneRules> TableCache;  // empty rules: not in the table

template <typename F>
F Find(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// icu.dll's calls, looked up once; all null where it is missing. Set
// TERRALUME_NO_ICU to use the carried rules alone (the tests compare both).
const Icu& IcuOnce() {
    if (IcuCalls.tried) return IcuCalls;
    IcuCalls.tried = true;
    char flag[8];
    if (GetEnvironmentVariableA("TERRALUME_NO_ICU", flag, sizeof flag) > 0) return IcuCalls;
    HMODULE module = LoadLibraryExA("icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return IcuCalls;
    Icu found;
    found.tried = true;
    found.open = Find<OpenFunction>(module, "ucal_open");
    found.close = Find<CloseFunction>(module, "ucal_close");
    found.setMillis = Find<SetMillisFunction>(module, "ucal_setMillis");
    found.get = Find<GetFunction>(module, "ucal_get");
    found.canonical = Find<CanonicalFunction>(module, "ucal_getCanonicalTimeZoneID");
    found.defaultZone = Find<DefaultZoneFunction>(module, "ucal_getDefaultTimeZone");
    if (found.open && found.close && found.setMillis && found.get && found.canonical) IcuCalls = found;
    return IcuCalls;
}

// The offset (seconds east) and whether daylight time is kept, from ICU;
// false when ICU is missing or does not know the zone.
bool IcuZoneTime(const Icu& icu, const char* zone, int64_t unixSeconds, int32_t* offset, bool* daylight) {
    if (icu.open == nullptr) return false;
    UChar id[72];
    int32_t n = 0;
    for (; zone[n] != '\0' && n < 71; n++) id[n] = UChar(zone[n]);
    id[n] = 0;
    UChar canonical[72];
    UBool system = 0;
    UErrorCode status = 0;
    icu.canonical(id, n, canonical, 72, &system, &status);
    if (status > 0 || !system) return false;
    status = 0;
    UCalendar* calendar = icu.open(id, n, "en_US", UCAL_GREGORIAN, &status);
    if (calendar == nullptr || status > 0) {
        if (calendar) icu.close(calendar);
        return false;
    }
    icu.setMillis(calendar, double(unixSeconds) * 1000.0, &status);
    const int32_t zoneOffset = icu.get(calendar, UCAL_ZONE_OFFSET, &status);
    const int32_t dstOffset = icu.get(calendar, UCAL_DST_OFFSET, &status);
    icu.close(calendar);
    if (status > 0) return false;
    *offset = (zoneOffset + dstOffset) / 1000;
    *daylight = dstOffset != 0;
    return true;
}

}  // namespace

namespace plat {

bool GetZoneTimeInformation(const char* zone, int64_t unixSeconds, ZoneTimeInfo* info) {
    if (info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    if (zone == nullptr || !zones::ValidZoneName(zone)) return false;
    std::lock_guard<std::mutex> hold(ZoneLock);
    auto at = TableCache.find(zone);
    if (at == TableCache.end()) {
        zones::ZoneRules rules;
        if (!zones::TableZoneRules(zone, &rules)) rules = zones::ZoneRules{};
        at = TableCache.emplace(zone, rules).first;
    }
    zones::ZoneKind carried;
    const bool known = zones::KindAtInstant(at->second, unixSeconds, &carried);
    int32_t offset = 0;
    bool daylight = false;
    if (IcuZoneTime(IcuOnce(), zone, unixSeconds, &offset, &daylight)) {
        info->offsetSeconds = offset;
        info->daylight = daylight ? 1 : 0;
        if (known && carried.offset == offset) {
            std::snprintf(info->abbreviation, sizeof info->abbreviation, "%s", carried.abbreviation.c_str());
        } else {
            // The tz database's numeric form for a kind the carried rules
            // do not have.
            const int32_t minutes = (offset < 0 ? -offset : offset) / 60;
            if (minutes % 60 == 0) {
                std::snprintf(info->abbreviation, sizeof info->abbreviation, "%c%02d", offset < 0 ? '-' : '+',
                              int(minutes / 60));
            } else {
                std::snprintf(info->abbreviation, sizeof info->abbreviation, "%c%02d%02d",
                              offset < 0 ? '-' : '+', int(minutes / 60), int(minutes % 60));
            }
        }
        return true;
    }
    if (!known) return false;
    info->offsetSeconds = carried.offset;
    info->daylight = carried.daylight ? 1 : 0;
    std::snprintf(info->abbreviation, sizeof info->abbreviation, "%s", carried.abbreviation.c_str());
    return true;
}

bool GetLocalZoneName(char* out, size_t size) {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    std::lock_guard<std::mutex> hold(ZoneLock);
    const Icu& icu = IcuOnce();
    if (icu.defaultZone == nullptr) return false;
    UChar id[72];
    UErrorCode status = 0;
    const int32_t n = icu.defaultZone(id, 71, &status);
    if (status > 0 || n <= 0 || size_t(n) + 1 > size) return false;
    for (int32_t i = 0; i < n; i++) {
        if (id[i] > 127) return false;
        out[i] = char(id[i]);
    }
    out[n] = '\0';
    return true;
}

}  // namespace plat
