// processors_test.cpp - the processors the portable backend reports follow
// the process's affinity, as taskset or a container's cpuset narrows it.
#include <gtest/gtest.h>

#include <sched.h>

#include <bit>
#include <cstdint>

#include "mapdata/bands.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

TEST(Processors, FollowTheAffinity) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before)) ++first;
    ASSERT_LT(first, 64) << "the test needs one of the first 64 processors";
    EXPECT_EQ(portable::UsableProcessors(), CPU_COUNT(&before));

    // Narrowed to one processor: its bit alone, one thread for the bands.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    uintptr_t mine = 0, all = 0;
    const int got = plat::GetProcessAffinityMask(plat::GetCurrentProcess(), &mine, &all);
    const int usable = portable::UsableProcessors(), threads = BandThreads();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    ASSERT_NE(got, 0);
    EXPECT_EQ(mine, uintptr_t(1) << first);
    EXPECT_NE(all & mine, 0u);
    EXPECT_EQ(usable, 1);
    EXPECT_EQ(threads, 1);
    // Another process's handle is not answered for.
    EXPECT_EQ(plat::GetProcessAffinityMask(nullptr, &mine, &all), 0);
}
