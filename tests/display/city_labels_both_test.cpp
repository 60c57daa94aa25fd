// The cities drawn by each home's own drawing calls (GDI on Windows, under
// Wine in the tests; the software surface on Linux): a city's dot in its
// style's ink with its dark ring at the place the map puts it, a label of
// light ink to its right, and nothing else of the map changed, over the
// classic and the realistic map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/city_labels.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {

constexpr double Equinox = 2461485.0;  // 2027-03-20 12:00 UT

struct MemorySurface {
    plat::Surface dc = nullptr;
    plat::Bitmap bitmap = nullptr, previous = nullptr;
    MemorySurface(int width, int height) {
        dc = plat::CreateCompatibleDC(nullptr);
        plat::Surface screen = plat::GetDC(nullptr);
        bitmap = plat::CreateCompatibleBitmap(screen, width, height);
        plat::ReleaseDC(nullptr, screen);
        if (dc && bitmap) previous = plat::SelectObject(dc, bitmap);
    }
    ~MemorySurface() {
        if (dc && bitmap) plat::SelectObject(dc, previous);
        if (bitmap) plat::DeleteObject(bitmap);
        if (dc) plat::DeleteDC(dc);
    }
};

bool Light(plat::ColorRef c) { return plat::RedOf(c) > 150 && plat::GreenOf(c) > 150 && plat::BlueOf(c) > 150; }

// A style's dot colour and its ring's.
struct StyleCase {
    MapStyle style;
    plat::ColorRef dot, ring;
};

TEST(CityLabelsBothHomes, DotAndLabelOverTheMap) {
    const int width = 641, height = 321;
    const StyleCase cases[] = {
        {MapStyle::Classic, plat::Rgb(255, 255, 255), plat::Rgb(0, 0, 0)},
        {MapStyle::Realistic, plat::Rgb(245, 245, 240), plat::Rgb(8, 12, 24)},
    };
    MemorySurface surface(width, height);
    ASSERT_NE(surface.dc, nullptr);
    ASSERT_NE(surface.bitmap, nullptr);
    for (const StyleCase& c : cases) {
        const int style = int(c.style);
        MapOptions options;
        options.style = c.style;
        options.showMoon = false;
        options.cities = "Spot|0|-45|America/Sao_Paulo";
        ASSERT_TRUE(DrawWholeMap(surface.dc, width, height, options, Equinox));
        std::vector<plat::ColorRef> without(size_t(width) * height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) without[size_t(y) * width + x] = plat::GetPixel(surface.dc, x, y);
        options.showCities = true;
        ASSERT_TRUE(DrawWholeMap(surface.dc, width, height, options, Equinox));
        const int x = int(135.0 / 360.0 * width), y = height / 2;
        const int r = CityLabelHeight(height) / 6 > 1 ? CityLabelHeight(height) / 6 : 1;
        EXPECT_EQ(plat::GetPixel(surface.dc, x, y), c.dot) << style;
        EXPECT_EQ(plat::GetPixel(surface.dc, x - r - 1, y), c.ring) << style;
        // Light ink right of the dot, within a label's height of its row; no
        // change far from the city. Over the realistic map the glyphs'
        // edges are mixed in linear light: with the ink redder than blue and
        // the outline bluer than red, a mid-tone edge stays as red as blue
        // (mixed in sRGB values most would turn bluer).
        int light = 0, changedFar = 0, edges = 0, bluer = 0;
        for (int py = 0; py < height; py++) {
            for (int px = 0; px < width; px++) {
                const plat::ColorRef p = plat::GetPixel(surface.dc, px, py);
                const bool near = px >= x - r - 1 && px < x + 160 && std::abs(py - y) <= CityLabelHeight(height) + 2;
                if (near && px > x + r + 1) {
                    light += Light(p) && !Light(without[size_t(py) * width + px]);
                    if (p != without[size_t(py) * width + px] && plat::RedOf(p) >= 100 && plat::RedOf(p) <= 200) {
                        edges++;
                        bluer += int(plat::BlueOf(p)) > int(plat::RedOf(p)) + 1;
                    }
                }
                if (!near) changedFar += p != without[size_t(py) * width + px];
            }
        }
        EXPECT_GT(light, 10) << style;
        EXPECT_EQ(changedFar, 0) << style;
        if (c.style == MapStyle::Realistic) {
            EXPECT_GT(edges, 5);
            EXPECT_LT(bluer * 10, edges) << bluer << " of " << edges << " edge pixels";
        }
        ReleaseWholeMap();
    }
}

}  // namespace
