// clock.cpp - the clock, the time zone and the processors: the kernel's own
// calls. The records of platform.h are laid out like SYSTEMTIME and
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

Process GetCurrentProcess() { return reinterpret_cast<Process>(::GetCurrentProcess()); }

int GetProcessAffinityMask(Process process, uintptr_t* processMask, uintptr_t* systemMask) {
    DWORD_PTR mine = 0, all = 0;
    if (processMask == nullptr || systemMask == nullptr ||
        !::GetProcessAffinityMask(reinterpret_cast<HANDLE>(process), &mine, &all))
        return 0;
    *processMask = mine;
    *systemMask = all;
    return 1;
}

}  // namespace plat
