// illumination_test.cpp - the lit width of every map row for a declination.
#include <gtest/gtest.h>

#include <vector>

#include "mapdata/illumination.h"

namespace {

std::vector<IlluminationEntry> Table(int width, int height, double declination) {
    std::vector<IlluminationEntry> table(height, 12345);
    ComputeIllumination(table.data(), width, height, declination);
    return table;
}

// Entries first..last (inclusive) all hold value.
struct Span { int first, last, value; };

struct TableCase {
    int width, height;
    double declination;
    std::vector<Span> spans;
};

}  // namespace

TEST(Illumination, ReferenceTables) {
    const TableCase cases[] = {
        {2048, 1024, 23.44,
         {{0, 133, 2048}, {134, 134, 1944}, {135, 135, 1920}, {256, 256, 1316},
          {511, 511, 1024}, {512, 512, 1022}, {768, 768, 728}, {888, 888, 128},
          {889, 889, 102}, {890, 890, 2}, {891, 1023, -1}}},
        {2048, 1024, -23.44,
         {{0, 132, -1}, {133, 133, 50}, {134, 134, 102}, {135, 135, 128}, {256, 256, 730},
          {511, 512, 1024}, {768, 768, 1318}, {887, 887, 1894}, {888, 888, 1920},
          {889, 889, 1944}, {890, 1023, 2048}}},
        {2048, 1024, 10, {{0, 56, 2048}, {967, 1023, -1}}},
        {2048, 1024, 0.5, {{0, 2, 2048}, {3, 3, 1940}, {1021, 1023, -1}}},
        {501, 251, 23.44, {{0, 32, 501}, {125, 125, 250}, {200, 200, 150}, {219, 250, -1}}},
        // The equinox: half of every row lit, but for the first row (reached by
        // the curve, so filled) and the last (the final sample's own row).
        {2048, 1024, 0.0, {{0, 0, 2048}, {1, 1022, 1024}, {1023, 1023, -1}}},
        // One row: no polar fill, so the final sample's narrow width stands.
        {2048, 1, 23.44, {{0, 0, 2}}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.declination);
        const std::vector<IlluminationEntry> table = Table(c.width, c.height, c.declination);
        for (const Span& s : c.spans) {
            for (int i = s.first; i <= s.last; ++i) {
                ASSERT_EQ(table[i], s.value) << "entry " << i;
            }
        }
    }
}

TEST(Illumination, EveryEntryIsNightOrAWidth) {
    // Whatever the table held before, and at odd and even sizes.
    const int sizes[][2] = {{2048, 1024}, {501, 251}, {513, 257}, {1001, 400}, {3, 2}, {7, 1}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        for (double declination = -23.5; declination <= 23.5; declination += 0.25) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << declination);
            const std::vector<IlluminationEntry> table = Table(w, h, declination);
            for (int i = 0; i < h; ++i) {
                const int v = table[i];
                ASSERT_TRUE(v == -1 || (v >= 2 && v <= w && (v == w || v % 2 == 0)))
                    << "entry " << i << " is " << v;
            }
        }
    }
}

// Just south of the equator the final sample of the terminator, a hair past
// pi/2, would give a half-width of -180 degrees instead of +180, and the rows
// next to the southern polar day would come out as negative widths (drawn
// dark). Its longitude is held within 0..180.
TEST(Illumination, RowsBesideTheSouthernPolarDayStayLit) {
    const int heights[] = {1024, 1000, 601, 400, 251};
    for (int h : heights) {
        const int w = 2 * h;
        for (int k = -300; k <= 0; ++k) {
            const double declination = k * 0.01;
            SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << declination);
            const std::vector<IlluminationEntry> table = Table(w, h, declination);
            for (int i = 0; i < h; ++i) {
                const int v = table[i];
                ASSERT_TRUE(v == -1 || (v >= 2 && v <= w)) << "entry " << i << " is " << v;
            }
            if (k < 0) {
                // Southern summer: the lit width grows toward the South Pole.
                for (int i = h / 2 + 1; i < h; ++i) {
                    ASSERT_GE(table[i], table[i - 1]) << "entry " << i;
                }
            }
        }
    }

    // The rows that came out negative before, in the image mode's table.
    struct Case { double declination; int first, last; };
    const Case formerlyNegative[] = {
        {-2.4, 1008, 1008}, {-1.75, 1012, 1012}, {-1.0, 1015, 1016},
        {-0.5, 1016, 1019}, {-0.05, 1017, 1021},
    };
    for (const Case& c : formerlyNegative) {
        SCOPED_TRACE(c.declination);
        const std::vector<IlluminationEntry> table = Table(2048, 1024, c.declination);
        for (int i = c.first; i <= c.last; ++i) {
            EXPECT_GT(table[i], 1024) << "entry " << i;  // more than half the row lit
        }
        EXPECT_EQ(table[1023], 2048);
    }
    const std::vector<IlluminationEntry> table = Table(2048, 1024, -1.0);
    EXPECT_EQ(table[1015], 1700);
    EXPECT_EQ(table[1016], 1816);
    EXPECT_EQ(table[1017], 2048);
}
