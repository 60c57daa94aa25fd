// clock.cpp - the clock and the time zone: the kernel's own calls. The
// records of platform.h are laid out like SYSTEMTIME and
// TIME_ZONE_INFORMATION (vocabulary.cpp checks it), so they are passed
// straight through.
#include "platform/platform.h"

#include <windows.h>

namespace plat {

void GetLocalTime(SystemTime* time) { ::GetLocalTime(reinterpret_cast<SYSTEMTIME*>(time)); }

void GetSystemTime(SystemTime* time) { ::GetSystemTime(reinterpret_cast<SYSTEMTIME*>(time)); }

uint32_t GetTimeZoneInformation(TimeZoneInformation* zone) {
    return ::GetTimeZoneInformation(reinterpret_cast<TIME_ZONE_INFORMATION*>(zone));
}

uint32_t GetTickCount() { return ::GetTickCount(); }

}  // namespace plat
