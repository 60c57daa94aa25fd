// realistic_moon_test.cpp - the realistic style's Moon drawn on a surface:
// its lit part follows the phase, its limb and terminator are antialiased,
// it has the size asked for. Only platform.h and the display are used, so
// the same tests run on the portable backend and, cross-built, under Wine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "platform/platform.h"
#include "tests/platform/surface_fixtures.h"

using namespace plat;
using namespace fixtures;

namespace {

double Linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The light of a canvas pixel: the mean of its channels in linear light.
double Light(const Canvas& c, int x, int y) {
    const ColorRef p = GetPixel(c.dc, x, y);
    return (Linear(int(RedOf(p))) + Linear(int(GreenOf(p))) + Linear(int(BlueOf(p)))) / 3;
}

// The Moon drawn size pixels wide at the middle of a black canvas, with no
// realistic map under it.
Canvas DrawnMoon(double phase, int size = 64, int canvas = 100) {
    ResetRealisticFrameState();
    Canvas c = MakeCanvas(canvas, canvas, Rgb(0, 0, 0));
    DrawRealisticMoon(c.dc, canvas / 2, canvas / 2, size, phase);
    return c;
}

TEST(RealisticMoon, LitPartFollowsThePhase) {
    // The Moon's light against the full Moon's: the illuminated fraction
    // (1 - cos 2 pi phase) / 2, give or take the surface's own contrast and
    // the earthshine; waxing lit on the right, waning on the left.
    Canvas full = DrawnMoon(0.5);
    double fullLight = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) fullLight += Light(full, x, y);
    FreeCanvas(full);
    ASSERT_GT(fullLight, 0);
    for (double phase : {0.0, 0.1, 0.25, 0.4, 0.6, 0.75, 0.9, 0.999}) {
        Canvas c = DrawnMoon(phase);
        double total = 0, left = 0, right = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const double l = Light(c, x, y);
                total += l;
                (x < 50 ? left : right) += l;
            }
        const double fraction = (1 - std::cos(6.283185307179586 * phase)) / 2;
        EXPECT_NEAR(total / fullLight, fraction, 0.08) << phase;
        if (phase > 0.05 && phase < 0.3) {
            EXPECT_GT(right, 2 * left) << phase;
        }
        if (phase > 0.7 && phase < 0.95) {
            EXPECT_GT(left, 2 * right) << phase;
        }
        FreeCanvas(c);
    }
}

TEST(RealisticMoon, LimbAndTerminatorAreAntialiased) {
    // The full Moon 64 pixels wide at (50, 50): its centre is the corner
    // between pixels 49 and 50, its radius 32. Outside the disc the canvas
    // stays black. A pixel the limb crosses takes a share of the light of
    // its neighbour further in that grows with the share the disc covers of
    // it: on average about that share (the surface itself varies from pixel
    // to pixel). A hard edge would give the pixels less than half covered no
    // light at all, and the others all of it.
    {
        Canvas c = DrawnMoon(0.5);
        auto cover = [](int x, int y) {
            int inside = 0;
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i)
                    inside += std::hypot(x + (i + 0.5) / 16 - 50, y + (j + 0.5) / 16 - 50) <= 32;
            return inside / 256.0;
        };
        double sum[2] = {0, 0};
        int count[2] = {0, 0};
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const double covered = cover(x, y);
                if (covered == 0) {
                    ASSERT_EQ(GetPixel(c.dc, x, y), Rgb(0, 0, 0)) << x << ", " << y;
                    continue;
                }
                const int bucket = covered > 0.15 && covered < 0.45 ? 0 : covered > 0.55 && covered < 0.85 ? 1 : -1;
                if (bucket < 0) continue;
                const double dx = x + 0.5 - 50, dy = y + 0.5 - 50, r = std::hypot(dx, dy);
                const int ix = int(std::floor(x + 0.5 - 1.5 * dx / r)), iy = int(std::floor(y + 0.5 - 1.5 * dy / r));
                if (cover(ix, iy) < 1) continue;
                sum[bucket] += Light(c, x, y) / Light(c, ix, iy);
                ++count[bucket];
            }
        ASSERT_GT(count[0], 20);
        ASSERT_GT(count[1], 20);
        const double lessThanHalf = sum[0] / count[0], moreThanHalf = sum[1] / count[1];
        EXPECT_GT(lessThanHalf, 0.15);
        EXPECT_LT(lessThanHalf, 0.6);
        EXPECT_GT(moreThanHalf, 0.45);
        EXPECT_LT(moreThanHalf, 1.0);
        EXPECT_LT(lessThanHalf + 0.15, moreThanHalf);
        FreeCanvas(c);
    }
    {
        // Nearly first quarter, the terminator through the middle of pixel
        // column 50 in the middle row: that pixel half lit, those left of it
        // in earthshine, those right of it fully lit.
        const double phase = std::acos(1.0 / 64) / 6.283185307179586;
        Canvas c = DrawnMoon(phase);
        const double lit = (Light(c, 52, 49) + Light(c, 53, 49) + Light(c, 54, 49)) / 3;
        const double half = Light(c, 50, 49);
        EXPECT_GT(half, 0.25 * lit);
        EXPECT_LT(half, 0.75 * lit);
        for (int x = 40; x < 49; ++x) EXPECT_LT(Light(c, x, 49), 0.06 * lit) << x;
        FreeCanvas(c);
    }
}

TEST(RealisticMoon, DrawnAtTheSizeAsked) {
    // 2.5% of the map's width, at least 24 pixels.
    struct Case {
        int mapWidth, size;
    };
    const Case cases[] = {{0, 24}, {640, 24}, {959, 24}, {1280, 32}, {2048, 51}, {3840, 96}, {7680, 192}};
    for (const Case& c : cases) EXPECT_EQ(RealisticMoonSize(c.mapWidth), c.size) << c.mapWidth;
    for (int size : {32, 47, 80}) {
        Canvas c = DrawnMoon(0.5, size, 120);
        int left = 120, right = -1, top = 120, bottom = -1;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                if (GetPixel(c.dc, x, y) != Rgb(0, 0, 0)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_EQ(right - left + 1, size) << size;
        EXPECT_EQ(bottom - top + 1, size) << size;
        EXPECT_EQ(left, 60 - size / 2) << size;
        EXPECT_EQ(top, 60 - size / 2) << size;
        FreeCanvas(c);
    }
    ReleaseRealisticMoon();
}

}  // namespace
