// render_moon_test.cpp - the Moon on `terralume render`, from the outside.
// At fixed UTC times the picture with the Moon and the same picture with
// --no-moon differ only in the 32 by 32 block whose corner the sub-lunar
// point of `terralume info` gives for the map found in the picture (the
// icon's column 16, row 13 on the map pixel beneath that point): there the
// disc is in the icon's greys and black, lit on the side and to the extent
// the phase says, and the map shows through around it. --no-moon draws none
// of the icon's colours anywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display/moon_marker.h"
#include "platform/platform.h"

namespace {

// The program with args and the user's folders out of reach; its standard
// output, and its exit status in *status.
std::string RunTerralume(const std::vector<std::string>& args, int* status) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        *status = -1;
        return "";
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        setenv("XDG_CONFIG_HOME", "/nonexistent/config", 1);
        setenv("XDG_CACHE_HOME", "/nonexistent/cache", 1);
        setenv("TZ", "UTC", 1);
        std::string program = TERRALUME_PROGRAM;
        std::vector<std::string> copies = args;
        std::vector<char*> argv = {program.data()};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    return out;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

bool ReadPng(const std::string& path, Image* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image->rgb.resize(PNG_IMAGE_SIZE(png));
    image->width = int(png.width);
    image->height = int(png.height);
    return png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
}

// The colours of the Moon picture's disc (black, dark grey, light grey,
// white); none of them is a colour of the Earth picture.
bool IsIconGrey(uint32_t p) { return p == 0x808080 || p == 0xC0C0C0 || p == 0xFFFFFF; }
bool IsIconColour(uint32_t p) { return p == 0 || IsIconGrey(p); }

// A pixel of the Earth picture: not the black window, not the icon, not the
// green status line (whose shaded pixels have no red and no blue).
bool IsMapPixel(uint32_t p) {
    return !IsIconColour(p) && !((p & 0xFF0000) == 0 && (p & 0xFF) == 0);
}

// The stretched picture's rectangle, both edges inside; false when the
// picture holds none.
bool FindMap(const Image& image, plat::Rect* map) {
    *map = {image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!IsMapPixel(image.At(x, y))) continue;
            if (x < map->left) map->left = x;
            if (x > map->right) map->right = x;
            if (y < map->top) map->top = y;
            if (y > map->bottom) map->bottom = y;
        }
    }
    return map->right >= 0;
}

// True where the icon lets the map show through.
bool Transparent(int column, int row) {
    return (MoonIconMask[row * 4 + column / 8] >> (7 - column % 8)) & 1;
}

struct MoonCase {
    const char* time;
    const char* size;
    const char* seed;
    int edge;  // -1: the icon reaches past the map's left edge, +1 its right, 0 neither
};

TEST(RenderMoon, IconAtTheSubLunarCornerAndNoneWithNoMoon) {
    const MoonCase cases[] = {
        {"2006-03-22T18:00:00Z", "641x401", "3", -1},  // last quarter, declination -28.7
        {"2006-12-28T06:30:00Z", "801x501", "5", +1},  // past the first quarter, near 179 E
        {"2006-03-14T22:00:00Z", "501x301", "7", 0},   // full
        {"2006-06-21T12:00:00Z", "301x201", "9", 0},   // waning crescent, +17
        {"2006-03-29T10:00:00Z", "1001x301", "11", 0}, // new Moon, a wide window
    };
    char folderName[] = "/tmp/terralume_moon.XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    for (const MoonCase& c : cases) {
        SCOPED_TRACE(c.time);
        int status = 0;
        const nlohmann::json info =
            nlohmann::json::parse(RunTerralume({"info", "--time", c.time, "--json"}, &status));
        ASSERT_EQ(status, 0);
        const double latitude = info["sub_lunar_point"]["latitude"].get<double>();
        const double longitude = info["sub_lunar_point"]["longitude"].get<double>();
        const double phase = info["moon"]["phase"].get<double>();
        const double illuminated = info["moon"]["illuminated_fraction"].get<double>();

        Image withMoon, without;
        const std::string a = folder + "/moon.png", b = folder + "/none.png";
        RunTerralume({"render", "--time", c.time, "--size", c.size, "--seed", c.seed, "-o", a},
                     &status);
        ASSERT_EQ(status, 0);
        RunTerralume({"render", "--time", c.time, "--size", c.size, "--seed", c.seed,
                      "--no-moon", "-o", b}, &status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(ReadPng(a, &withMoon));
        ASSERT_TRUE(ReadPng(b, &without));
        ASSERT_EQ(withMoon.width, without.width);
        ASSERT_EQ(withMoon.height, without.height);

        plat::Rect map, mapWithMoon;
        ASSERT_TRUE(FindMap(without, &map));
        ASSERT_TRUE(FindMap(withMoon, &mapWithMoon));
        EXPECT_EQ(map.left, mapWithMoon.left);
        EXPECT_EQ(map.right, mapWithMoon.right);
        const int mapWidth = map.right - map.left + 1, mapHeight = map.bottom - map.top + 1;
        // Both edges counted: a map twice as wide as high, plus one each way.
        EXPECT_EQ(mapWidth - 1, 2 * (mapHeight - 1));

        double mapLongitude = longitude + 180.0;
        if (mapLongitude >= 360.0) mapLongitude -= 360.0;
        // The icon's column 16, row 13 on the map pixel of the sub-lunar point.
        const plat::Point corner = {
            map.left + int((mapWidth * 0.002777777777777778) * mapLongitude) - 16,
            map.top + int(mapHeight - (mapHeight * 0.005555555555555556) * (latitude + 90.0)) - 13};
        if (c.edge < 0) {
            EXPECT_LT(corner.x, map.left);
        } else if (c.edge > 0) {
            EXPECT_GT(corner.x + 31, map.right);
        } else {
            EXPECT_GE(corner.x, map.left);
            EXPECT_LE(corner.x + 31, map.right);
        }
        // Room for the whole icon in the picture, so all of it can be seen.
        ASSERT_GE(corner.x, 0);
        ASSERT_LE(corner.x + 32, withMoon.width);

        int changedOutside = 0, notIconColour = 0, throughChanged = 0, disc = 0, lit = 0;
        int litPastEdge = 0, greysWithout = 0;
        double litColumns = 0;
        for (int y = 0; y < withMoon.height; ++y) {
            for (int x = 0; x < withMoon.width; ++x) {
                const uint32_t p = withMoon.At(x, y), q = without.At(x, y);
                greysWithout += IsIconGrey(q);
                const int column = x - corner.x, row = y - corner.y;
                if (column < 0 || column >= 32 || row < 0 || row >= 32) {
                    changedOutside += p != q;
                } else if (Transparent(column, row)) {
                    throughChanged += p != q;
                } else {
                    ++disc;
                    notIconColour += !IsIconColour(p);
                    if (p != 0) {
                        ++lit;
                        litColumns += column;
                        litPastEdge += x < map.left || x > map.right;
                    }
                }
            }
        }
        EXPECT_EQ(changedOutside, 0);
        EXPECT_EQ(throughChanged, 0);
        EXPECT_EQ(notIconColour, 0);
        EXPECT_EQ(greysWithout, 0);
        EXPECT_EQ(disc, 592);
        // The lit part of the disc follows the illuminated fraction; on the
        // right while waxing, on the left while waning.
        EXPECT_NEAR(double(lit) / disc, illuminated, 0.12) << lit << " lit pixels";
        if (illuminated > 0.1 && illuminated < 0.8) {
            const double centre = litColumns / lit;
            if (phase < 0.5) {
                EXPECT_GT(centre, 18.0);
            } else {
                EXPECT_LT(centre, 14.0);
            }
        }
        // Past the map's edge the icon is drawn on the black window.
        if (c.edge != 0) {
            EXPECT_GT(litPastEdge, 0);
        }
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
