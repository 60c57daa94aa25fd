// clock.cpp - the clock and the time zone: the kernel's own calls. The
// records of platform.h are laid out like SYSTEMTIME and
// TIME_ZONE_INFORMATION, so they are passed straight through.
#include "platform/platform.h"

#include <windows.h>

#include <cstddef>

static_assert(sizeof(plat::SystemTime) == sizeof(SYSTEMTIME));
static_assert(offsetof(plat::SystemTime, wDayOfWeek) == offsetof(SYSTEMTIME, wDayOfWeek));
static_assert(offsetof(plat::SystemTime, wMilliseconds) == offsetof(SYSTEMTIME, wMilliseconds));
static_assert(sizeof(plat::TimeZoneInformation) == sizeof(TIME_ZONE_INFORMATION));
static_assert(offsetof(plat::TimeZoneInformation, StandardName) ==
              offsetof(TIME_ZONE_INFORMATION, StandardName));
static_assert(offsetof(plat::TimeZoneInformation, DaylightName) ==
              offsetof(TIME_ZONE_INFORMATION, DaylightName));
static_assert(offsetof(plat::TimeZoneInformation, DaylightBias) ==
              offsetof(TIME_ZONE_INFORMATION, DaylightBias));
static_assert(sizeof(WCHAR) == sizeof(uint16_t));

namespace plat {

void GetLocalTime(SystemTime* time) { ::GetLocalTime(reinterpret_cast<SYSTEMTIME*>(time)); }

void GetSystemTime(SystemTime* time) { ::GetSystemTime(reinterpret_cast<SYSTEMTIME*>(time)); }

uint32_t GetTimeZoneInformation(TimeZoneInformation* zone) {
    return ::GetTimeZoneInformation(reinterpret_cast<TIME_ZONE_INFORMATION*>(zone));
}

uint32_t GetTickCount() { return ::GetTickCount(); }

}  // namespace plat
