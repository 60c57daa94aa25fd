// The cities drawn by each home's own drawing calls (GDI on Windows, under
// Wine in the tests; the software surface on Linux): a city's dot in the
// classic palette's white with its black ring at the place the map puts
// it, a label of light ink to its right, and nothing else of the map
// changed.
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

TEST(CityLabelsBothHomes, DotAndLabelOverTheClassicMap) {
    const int width = 641, height = 321;
    MemorySurface surface(width, height);
    ASSERT_NE(surface.dc, nullptr);
    ASSERT_NE(surface.bitmap, nullptr);
    MapOptions options;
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
    EXPECT_EQ(plat::GetPixel(surface.dc, x, y), plat::Rgb(255, 255, 255));
    EXPECT_EQ(plat::GetPixel(surface.dc, x - r - 1, y), plat::Rgb(0, 0, 0));
    // Light ink right of the dot, within a label's height of its row; no
    // change far from the city.
    int light = 0, changedFar = 0;
    for (int py = 0; py < height; py++) {
        for (int px = 0; px < width; px++) {
            const plat::ColorRef c = plat::GetPixel(surface.dc, px, py);
            const bool near = px >= x - r - 1 && px < x + 160 && std::abs(py - y) <= CityLabelHeight(height) + 2;
            if (near && px > x + r + 1) light += Light(c) && !Light(without[size_t(py) * width + px]);
            if (!near) changedFar += c != without[size_t(py) * width + px];
        }
    }
    EXPECT_GT(light, 10);
    EXPECT_EQ(changedFar, 0);
    ReleaseWholeMap();
}

}  // namespace
