// city_labels_test.cpp - the cities over the map on the software surface:
// where labels go on small odd sizes at the equinox and the solstice (never
// over each other, another city's dot or the map's edge, and the same a
// minute later but for the times), the times they show, their pixels over
// the classic picture, the coastline map and the realistic picture, and the
// classic frame untouched when the cities are off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/city_labels.h"
#include "display/whole_map.h"
#include "tests/display/render_helpers.h"

namespace {

using render::At;

constexpr int64_t Equinox = 1805544000;   // 2027-03-20 12:00 UTC
constexpr int64_t Solstice = 1829390400;  // 2027-12-21 12:00 UTC

bool Meets(const plat::Rect& a, const plat::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The text of a label without its time: all before the last blank.
std::string NamePart(const std::string& text) { return text.substr(0, text.rfind(' ')); }

class CityLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplayModules();
        portable::SetDisplayDepth(32);
        const char* tz = std::getenv("TZ");
        hadTz = tz != nullptr;
        if (hadTz) savedTz = tz;
        setenv("TZ", "UTC", 1);
        LocaleSettings.clock = 1;  // the 24-hour clock
        std::snprintf(LocaleSettings.timeSeparator, sizeof LocaleSettings.timeSeparator, ":");
    }
    void TearDown() override {
        Close();
        ReleaseWholeMap();
        ResetDisplayModules();
        if (hadTz) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
    }
    void Open(int width, int height) {
        Close();
        window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
        surface = plat::GetDC(window);
    }
    void Close() {
        if (window == nullptr) return;
        plat::ReleaseDC(window, surface);
        portable::DestroySoftwareWindow(window);
        window = nullptr;
    }
    std::vector<uint32_t> Pixels(int width, int height) const {
        std::vector<uint32_t> out(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out[size_t(y) * size_t(width) + size_t(x)] = At(window, x, y);
        return out;
    }
    plat::Window window = nullptr;
    plat::Surface surface = nullptr;
    bool hadTz = false;
    std::string savedTz;
};

struct LayoutCase {
    int width, height;
    double centre;
    int64_t when;
    double placedAtLeast;  // the share of labels that finds room
};

TEST_F(CityLabelsTest, LabelsKeepApartInsideTheMapAndStayPutFromMinuteToMinute) {
    const LayoutCase cases[] = {
        {333, 167, 0, Equinox, 0.25},   {641, 321, 0, Solstice, 0.6},  {641, 321, 150, Equinox, 0.6},
        {1001, 501, -75, Solstice, 0.8}, {1279, 639, 0, Equinox, 0.85}, {1919, 961, 20, Solstice, 0.95},
        {999, 333, 0, Equinox, 0.6},
    };
    const std::vector<ChosenCity>& cities = ChosenCitiesOf("");
    ASSERT_GE(cities.size(), 25u);
    for (const LayoutCase& c : cases) {
        Open(c.width + 20, c.height + 40);
        // A map away from the window's origin, with a Moon to keep clear of.
        const plat::Rect map = {7, 23, 7 + c.width, 23 + c.height};
        const plat::Rect moon = {7 + c.width / 2, 23 + c.height / 2, 7 + c.width / 2 + 32, 23 + c.height / 2 + 32};
        std::vector<CityLabel> now, later;
        LayoutCityLabels(surface, map, map, c.centre, c.when, cities, &moon, 1, &now);
        LayoutCityLabels(surface, map, map, c.centre, c.when + 60, cities, &moon, 1, &later);
        ASSERT_EQ(now.size(), cities.size());
        ASSERT_EQ(later.size(), cities.size());
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        int placed = 0;
        for (size_t i = 0; i < now.size(); i++) {
            const CityLabel& a = now[i];
            EXPECT_TRUE(a.dot.x >= map.left && a.dot.x < map.right && a.dot.y >= map.top && a.dot.y < map.bottom)
                << where << " " << a.text;
            EXPECT_EQ(NamePart(a.text), cities[i].name) << where;
            // A minute later: the same place, the same box, another time.
            EXPECT_EQ(later[i].placed, a.placed) << where << " " << a.text;
            EXPECT_EQ(later[i].dot.x, a.dot.x);
            EXPECT_EQ(later[i].dot.y, a.dot.y);
            EXPECT_TRUE(later[i].box.left == a.box.left && later[i].box.top == a.box.top &&
                        later[i].box.right == a.box.right && later[i].box.bottom == a.box.bottom)
                << where << " " << a.text;
            EXPECT_NE(later[i].text, a.text) << where;
            EXPECT_EQ(NamePart(later[i].text), NamePart(a.text));
            if (!a.placed) continue;
            placed++;
            EXPECT_TRUE(a.box.left >= map.left && a.box.top >= map.top && a.box.right <= map.right &&
                        a.box.bottom <= map.bottom)
                << where << " " << a.text << " crosses the map's edge";
            EXPECT_FALSE(Meets(a.box, moon)) << where << " " << a.text << " covers the Moon";
            for (size_t j = 0; j < now.size(); j++) {
                if (j == i) continue;
                if (now[j].placed) {
                    EXPECT_FALSE(Meets(a.box, now[j].box)) << where << " " << a.text << " / " << now[j].text;
                }
                const plat::Rect dot = {now[j].dot.x - 1, now[j].dot.y - 1, now[j].dot.x + 2, now[j].dot.y + 2};
                EXPECT_FALSE(Meets(a.box, dot)) << where << " " << a.text << " over the dot of " << now[j].text;
            }
        }
        EXPECT_GE(placed, int(c.placedAtLeast * double(now.size()))) << where;
    }
}

struct TimeCase {
    const char* list;
    int clock;  // iTime
    int64_t when;
    const char* text;
};

TEST_F(CityLabelsTest, LabelsShowTheLocalTimeInTheRegionalFormat) {
    const TimeCase cases[] = {
        {"Tokyo", 1, Equinox, "Tokyo 21:00"},
        {"Tokyo", 0, Equinox, "Tokyo 9:00 PM"},
        {"Kolkata", 1, Equinox + 59, "Kolkata 17:30"},
        {"Kathmandu", 1, Equinox, "Kathmandu 17:45"},
        {"New York", 1, Equinox, "New York 08:00"},   // daylight time from 14 March
        {"New York", 0, Solstice, "New York 7:00 AM"},
        {"Sydney", 1, Solstice, "Sydney 23:00"},      // summer time in December
        {"Auckland", 1, Equinox, "Auckland 01:00"},   // the next day
        {"Lima", 0, Solstice - 7 * 3600, "Lima 12:00 AM"},
        {"Mine|10|20|Nowhere/Zone", 1, Equinox, nullptr},  // refused: no label at all
    };
    Open(700, 400);
    const plat::Rect map = {0, 0, 641, 321};
    for (const TimeCase& c : cases) {
        LocaleSettings.clock = c.clock;
        std::snprintf(LocaleSettings.suffixes[0], sizeof LocaleSettings.suffixes[0], "AM");
        std::snprintf(LocaleSettings.suffixes[1], sizeof LocaleSettings.suffixes[1], "PM");
        std::vector<CityLabel> labels;
        LayoutCityLabels(surface, map, map, 0, c.when, ChosenCitiesOf(c.list), nullptr, 0, &labels);
        if (c.text == nullptr) {
            EXPECT_TRUE(labels.empty()) << c.list;
            continue;
        }
        ASSERT_EQ(labels.size(), 1u) << c.list;
        EXPECT_EQ(labels[0].text, c.text);
    }
}

// A label's box is sized for the clock in force: wider for the 12-hour clock
// with its suffixes than for the 24-hour one, the same again when the clock
// goes back, and the drawn label never outside it.
TEST_F(CityLabelsTest, LabelBoxesFollowTheClockFormat) {
    const int width = 641, height = 321;
    Open(width, height);
    const plat::Rect map = {0, 0, width, height};
    const char* list = "Tokyo;Lima";
    std::snprintf(LocaleSettings.suffixes[0], sizeof LocaleSettings.suffixes[0], "AM");
    std::snprintf(LocaleSettings.suffixes[1], sizeof LocaleSettings.suffixes[1], "PM");
    int boxWidth[3] = {0, 0, 0};
    const int clocks[3] = {1, 0, 1};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        LocaleSettings.clock = clocks[k];
        plat::Brush grey = plat::CreateSolidBrush(plat::Rgb(128, 128, 128));
        plat::FillRect(surface, &map, grey);
        plat::DeleteObject(grey);
        std::vector<CityLabel> labels;
        LayoutCityLabels(surface, map, map, 0, Equinox, ChosenCitiesOf(list), nullptr, 0, &labels);
        DrawCityLabels(surface, map, map, 0, Equinox, list, LabelColours::Palette, nullptr, 0);
        ASSERT_EQ(labels.size(), 2u);
        ASSERT_TRUE(labels[0].placed && labels[1].placed);
        boxWidth[k] = labels[0].box.right - labels[0].box.left;
        const int r = CityLabelHeight(height) / 6 + 2;
        int changed = 0;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                if (At(window, x, y) == 0x808080) continue;
                changed++;
                bool inside = false;
                for (const CityLabel& l : labels) {
                    inside = inside || (x >= l.box.left && x < l.box.right && y >= l.box.top && y < l.box.bottom) ||
                             (std::abs(x - l.dot.x) <= r && std::abs(y - l.dot.y) <= r);
                }
                ASSERT_TRUE(inside) << x << "," << y << " outside every label";
            }
        }
        EXPECT_GT(changed, 100);
    }
    EXPECT_GT(boxWidth[1], boxWidth[0]);
    EXPECT_EQ(boxWidth[2], boxWidth[0]);
}

// Whether a pixel is light in every channel: the labels' near-white ink,
// blended at the glyphs' edges; the ocean and the night are dark.
bool Light(uint32_t a) { return ((a >> 16) & 0xFF) > 150 && ((a >> 8) & 0xFF) > 150 && (a & 0xFF) > 150; }

// A whole map with and without one city on the equator: its dot and label
// in the colours of the map's kind, and every other pixel as without it.
struct PixelCase {
    MapStyle style;
    int depth;
    uint32_t ink, outline;
};

TEST_F(CityLabelsTest, DotAndLabelOverTheMapAndNothingElseChanged) {
    const int width = 641, height = 321;
    const PixelCase cases[] = {
        {MapStyle::Classic, 32, 0xFFFFFF, 0x000000},
        {MapStyle::Realistic, 32, 0xF5F5F0, 0x080C18},
    };
    for (const PixelCase& c : cases) {
        Open(width, height);
        MapOptions options;
        options.style = c.style;
        options.showMoon = false;
        options.cities = "Spot|0|-45|America/Sao_Paulo";
        ASSERT_TRUE(DrawWholeMap(surface, width, height, options, render::JulianOfUnix(Equinox)));
        const std::vector<uint32_t> without = Pixels(width, height);
        options.showCities = true;
        ASSERT_TRUE(DrawWholeMap(surface, width, height, options, render::JulianOfUnix(Equinox)));
        const std::vector<uint32_t> with = Pixels(width, height);
        // The place: longitude -45 a quarter of the way in, the equator halfway down.
        const int x = int(135.0 / 360.0 * width), y = int(90.0 / 180.0 * height);
        EXPECT_EQ(At(window, x, y), c.ink) << int(c.style);
        const int r = std::max(1, CityLabelHeight(height) / 6);
        EXPECT_EQ(At(window, x - r - 1, y), c.outline) << int(c.style);
        std::vector<CityLabel> labels;
        const plat::Rect map = {0, 0, width, height};
        LayoutCityLabels(surface, map, map, 0, Equinox, ChosenCitiesOf(options.cities), nullptr, 0, &labels);
        ASSERT_EQ(labels.size(), 1u);
        ASSERT_TRUE(labels[0].placed);
        EXPECT_EQ(labels[0].text, "Spot 09:00");
        EXPECT_GT(labels[0].box.left, x) << "right of the dot";
        int inked = 0, outlined = 0, changedOutside = 0, edges = 0, edgesMixedInSrgb = 0;
        for (int py = 0; py < height; py++) {
            for (int px = 0; px < width; px++) {
                const size_t i = size_t(py) * width + size_t(px);
                const bool inBox = px >= labels[0].box.left && px < labels[0].box.right && py >= labels[0].box.top &&
                                   py < labels[0].box.bottom;
                const bool inDot = std::abs(px - x) <= r + 1 && std::abs(py - y) <= r + 1;
                if (inBox) {
                    inked += Light(with[i]);
                    outlined += with[i] == c.outline;
                    // The glyphs' edges, ink over the outline. The ink is
                    // redder than blue and the outline bluer than red: mixed
                    // in linear light, where the ink's light dominates, a
                    // mid-tone edge stays at least as red as blue; mixed in
                    // sRGB values most turn bluer (two in three here). Only
                    // the faintest strokes, whose outline lets the blue sea
                    // through, may turn bluer in linear light.
                    const int red = int(with[i] >> 16) & 0xFF, blue = int(with[i]) & 0xFF;
                    if (red >= 100 && red <= 200) {
                        edges++;
                        edgesMixedInSrgb += blue > red + 1;
                    }
                } else if (!inDot) {
                    changedOutside += with[i] != without[i];
                }
            }
        }
        EXPECT_GT(inked, 15) << int(c.style);
        EXPECT_GT(outlined, 15) << int(c.style);
        EXPECT_EQ(changedOutside, 0) << int(c.style);
        if (c.style == MapStyle::Realistic) {
            EXPECT_GT(edges, 5);
            EXPECT_LT(edgesMixedInSrgb * 10, edges) << edgesMixedInSrgb << " of " << edges << " edge pixels";
        }
    }
}

TEST_F(CityLabelsTest, ClassicFrameIsUnchangedWhenCitiesAreOff) {
    for (int width : {333, 641}) {
        const int height = width / 2 + 1;
        Open(width, height);
        MapOptions plain;
        ASSERT_TRUE(DrawWholeMap(surface, width, height, plain, render::JulianOfUnix(Solstice)));
        const std::vector<uint32_t> before = Pixels(width, height);
        MapOptions listed;
        listed.cities = "Tokyo;Lima;Berlin";
        ASSERT_TRUE(DrawWholeMap(surface, width, height, listed, render::JulianOfUnix(Solstice)));
        EXPECT_EQ(Pixels(width, height), before) << width;
    }
}

// The saver window with cities: the home city marked in yellow over the
// classic picture, the coastline map's colours in vector mode.
struct SaverCase {
    int colours;
    MapStyle style;
    uint32_t homeInk;
};

TEST_F(CityLabelsTest, SaverMarksTheHomeCity) {
    const SaverCase cases[] = {
        {256, MapStyle::Classic, 0xFFFF00},
        {16, MapStyle::Classic, 0xFFFF00},
        {256, MapStyle::Realistic, 0xFFD65A},
    };
    for (const SaverCase& c : cases) {
        ResetDisplayModules();
        LocaleSettings.clock = 1;
        static std::string settings = "/tmp/terralume-cities-test-" + std::to_string(getpid()) + ".conf";
        std::remove(settings.c_str());
        portable::SetSettingsFile(settings.c_str());
        portable::SetTimeZone("Asia/Tokyo");
        setenv("TZ", "Asia/Tokyo", 1);
        portable::SetTestClock(Equinox, 0);
        DisplayColours = c.colours;
        plat::Window saver = portable::CreateSoftwareWindow(1001, 601, ScreenSaverProc);
        plat::SaverWindow = saver;
        MapOptions options;
        options.style = c.style;
        options.showMoon = false;
        options.showCities = true;
        options.cities = "Lima";
        plat::CreateStruct create{};
        create.lpCreateParams = &options;
        portable::SendMessage(saver, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
        std::srand(7);
        portable::SendMessage(saver, plat::WM_TIMER, SaverTimerId, 0);
        portable::SendMessage(saver, plat::WM_TIMER, SaverTimerId, 0);
        const std::vector<ChosenCity>& cities = ChosenCitiesOf("Lima");
        ASSERT_EQ(cities.size(), 2u);
        EXPECT_EQ(cities[0].name, "Tokyo");
        EXPECT_TRUE(cities[0].home);
        // Tokyo's dot on the map the window chose.
        const int width = MapWidth - 1, height = MapHeight - 1;
        const int x = MapRect.left + int((cities[0].longitude + 180.0) / 360.0 * width);
        const int y = MapRect.top + int((90.0 - cities[0].latitude) / 180.0 * height);
        EXPECT_EQ(At(saver, x, y), c.homeInk) << c.colours << " " << int(c.style);
        portable::SendMessage(saver, plat::WM_DESTROY, 0, 0);
        portable::DestroySoftwareWindow(saver);
        plat::SaverWindow = nullptr;
        portable::UseSystemClock();
    }
    portable::SetTimeZone(nullptr);
}

}  // namespace
