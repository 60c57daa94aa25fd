// processors.cpp - the processors the process may run on, from its affinity
// (sched_getaffinity): a process pinned to a few cores (taskset, a
// container's cpuset) starts no more threads than it has cores.
#include "platform/platform.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "platform/portable/portable.h"

namespace plat {

Process GetCurrentProcess() { return reinterpret_cast<Process>(~uintptr_t(0)); }  // -1, as Windows'

int GetProcessAffinityMask(Process process, uintptr_t* processMask, uintptr_t* systemMask) {
    if (process != GetCurrentProcess() || processMask == nullptr || systemMask == nullptr) return 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    constexpr int Bits = 8 * int(sizeof(uintptr_t));
    uintptr_t mine = 0;
    for (int k = 0; k < Bits; ++k)
        if (CPU_ISSET(k, &set)) mine |= uintptr_t(1) << k;
    const int machine = int(std::max(1u, std::thread::hardware_concurrency()));
    *processMask = mine;
    *systemMask = machine >= Bits ? ~uintptr_t(0) : (uintptr_t(1) << machine) - 1;
    return 1;
}

}  // namespace plat

namespace portable {

// UsableProcessors - how many processors the process may run on.
//
// Returned (function value):
//    the processors of its affinity mask (GetProcessAffinityMask), or the
//    machine's when the mask cannot be had or names none of the first 64;
//    1 or more
int UsableProcessors() {
    uintptr_t mine = 0, all = 0;
    if (plat::GetProcessAffinityMask(plat::GetCurrentProcess(), &mine, &all) != 0 && mine != 0)
        return std::popcount(mine);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace portable
