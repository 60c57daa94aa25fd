// bands_test.cpp - work shared out in bands: every row once, whatever the
// threads, and no more threads than the process has processors to run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <vector>

#include "mapdata/bands.h"
#include "platform/platform.h"

namespace {

struct Rows {
    std::vector<std::atomic<int>> seen;
    explicit Rows(int n) : seen(size_t(n)) {}
};

void Count(void* context, int first, int count) {
    auto* rows = static_cast<Rows*>(context);
    for (int y = first; y < first + count; ++y) rows->seen[size_t(y)].fetch_add(1);
}

}  // namespace

TEST(Bands, EveryRowOnceOnAnyNumberOfThreads) {
    // Rows by the pixels they stand for: one thread's worth, many threads',
    // fewer rows than threads, none.
    struct Case {
        int rows;
        long long pixels;
    };
    const Case cases[] = {{1, 1}, {7, 7LL << 20}, {1080, 1920LL * 1080}, {2160, 3840LL * 2160}, {0, 0}};
    for (int limit : {0, 1, 3}) {
        SetBandThreadLimit(limit);
        for (const Case& c : cases) {
            Rows rows(c.rows);
            RunInBands(c.rows, c.pixels, Count, &rows);
            for (int y = 0; y < c.rows; ++y)
                ASSERT_EQ(rows.seen[size_t(y)].load(), 1) << c.rows << " rows, row " << y << ", limit " << limit;
        }
    }
    SetBandThreadLimit(0);
}

TEST(Bands, NoMoreThreadsThanTheProcessMayRunOn) {
    uintptr_t mine = 0, all = 0;
    ASSERT_NE(plat::GetProcessAffinityMask(plat::GetCurrentProcess(), &mine, &all), 0);
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(mine & ~all, 0u) << "the process's processors are the machine's";
    const int processors = std::popcount(mine);
    SetBandThreadLimit(0);
    EXPECT_EQ(BandThreads(), std::min(processors, 16));
    SetBandThreadLimit(1);
    EXPECT_EQ(BandThreads(), 1);
    SetBandThreadLimit(0);
}
