// make_moonicon.cpp - makes the Moon picture (bitmap resource "moonicon"): the
// full Moon, 32 by 32 pixels, 4 bits per pixel in the standard 16-colour
// palette, as a .bmp file whose packed DIB (616 bytes) is the resource.
//
//   make_moonicon MOONICON_BMP [--preview PNG]
//
// The disc is exactly the 0 bits of the icon's AND mask below (the saver
// draws the picture through that mask): those pixels are white, light grey or
// dark grey, every other pixel black. The near side is drawn in orthographic
// view from the places and sizes of its large maria (darker) and the bright
// craters Tycho and Copernicus.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tool_io.h"

namespace {

constexpr int Size = 32;

// The icon's AND mask: 32 rows of 4 bytes, top row first, most significant
// bit leftmost; 0 where the icon's colour shows.
const uint8_t MoonIconMask[Size][4] = {
    {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xE0, 0x07, 0xFF}, {0xFF, 0x80, 0x01, 0xFF}, {0xFF, 0x00, 0x00, 0xFF},
    {0xFC, 0x00, 0x00, 0x3F}, {0xFC, 0x00, 0x00, 0x3F}, {0xF8, 0x00, 0x00, 0x1F}, {0xF0, 0x00, 0x00, 0x0F},
    {0xE0, 0x00, 0x00, 0x0F}, {0xE0, 0x00, 0x00, 0x07}, {0xE0, 0x00, 0x00, 0x07}, {0xC0, 0x00, 0x00, 0x03},
    {0xC0, 0x00, 0x00, 0x03}, {0xC0, 0x00, 0x00, 0x03}, {0xC0, 0x00, 0x00, 0x03}, {0xC0, 0x00, 0x00, 0x03},
    {0xC0, 0x00, 0x00, 0x03}, {0xE0, 0x00, 0x00, 0x07}, {0xE0, 0x00, 0x00, 0x07}, {0xE0, 0x00, 0x00, 0x07},
    {0xF0, 0x00, 0x00, 0x0F}, {0xF0, 0x00, 0x00, 0x0F}, {0xF8, 0x00, 0x00, 0x1F}, {0xFC, 0x00, 0x00, 0x3F},
    {0xFE, 0x00, 0x00, 0x7F}, {0xFF, 0x00, 0x00, 0xFF}, {0xFF, 0xC0, 0x03, 0xFF}, {0xFF, 0xF0, 0x1F, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF},
};

bool InDisc(int column, int row) { return (MoonIconMask[row][column / 8] & (0x80 >> (column % 8))) == 0; }

// The standard 16-colour palette, in its order.
const uint8_t Palette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},     {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},     {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};
constexpr int Black = 0, LightGrey = 7, DarkGrey = 8, White = 15;

// A dark or bright feature: selenographic latitude and longitude of its
// centre, its half-extents in degrees along latitude and longitude, and its
// strength (positive darkens, negative brightens).
struct Feature {
    double lat, lon, halfLat, halfLon, strength;
};

const Feature Features[] = {
    {12, -58, 34, 20, 0.85},  // Oceanus Procellarum
    {34, -17, 19, 22, 1.0},   // Mare Imbrium
    {28, 17, 12, 12, 1.0},    // Mare Serenitatis
    {8, 31, 12, 16, 1.0},     // Mare Tranquillitatis
    {17, 59, 9, 11, 1.0},     // Mare Crisium
    {-6, 51, 14, 9, 0.9},     // Mare Fecunditatis
    {-15, 35, 6, 6, 0.9},     // Mare Nectaris
    {-20, -16, 11, 12, 0.85}, // Mare Nubium
    {-24, -39, 7, 7, 0.9},    // Mare Humorum
    {57, 0, 6, 40, 0.75},     // Mare Frigoris
    {13, 4, 5, 5, 0.8},       // Mare Vaporum
    {-10, -23, 6, 7, 0.75},   // Mare Cognitum
    {8, -31, 8, 9, 0.8},      // Mare Insularum
    {-43, -11, 5, 5, -1.2},   // Tycho
    {10, -20, 3, 3, -0.8},    // Copernicus
};

// Brightness from 0.5 (darkest mare, dark grey) to 1 (white) at latitude and
// longitude in degrees.
double Brightness(double lat, double lon) {
    double dark = 0, bright = 0;
    for (const Feature& f : Features) {
        double dlat = (lat - f.lat) / f.halfLat;
        double dlon = (lon - f.lon) * std::cos(lat * M_PI / 180) / (f.halfLon * std::cos(f.lat * M_PI / 180));
        double d2 = dlat * dlat + dlon * dlon;
        double w = std::exp(-d2 * d2);  // flat in the middle, soft at the shore
        if (f.strength > 0)
            dark = std::max(dark, w * f.strength);
        else
            bright = std::max(bright, -w * f.strength);
    }
    // The southern highlands are the brightest ground.
    double south = std::clamp((-lat - 5) / 30, 0.0, 1.0);
    double highland = 0.86 + 0.1 * south * south * (3 - 2 * south);
    return std::clamp(highland - 0.4 * dark + 0.3 * bright, 0.5, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
        std::fprintf(stderr, "usage: make_moonicon MOONICON_BMP [--preview PNG]\n");
        return 2;
    }
    // The disc spans columns 2-29 and rows 1-27 of the mask.
    const double centreX = 16.0, centreY = 14.5, radiusX = 14.0, radiusY = 13.5;
    // Brightness over the disc, then error diffusion to the three greys.
    double brightness[Size][Size] = {};
    for (int row = 0; row < Size; ++row)
        for (int column = 0; column < Size; ++column) {
            if (!InDisc(column, row)) continue;
            double u = (column + 0.5 - centreX) / radiusX, v = (centreY - (row + 0.5)) / radiusY;
            double r = std::hypot(u, v);
            if (r > 0.98) {
                u *= 0.98 / r;
                v *= 0.98 / r;
            }
            double lat = std::asin(v) * 180 / M_PI;
            double lon = std::asin(u / std::cos(std::asin(v))) * 180 / M_PI;
            brightness[row][column] = Brightness(lat, lon);
        }
    const int levels[3] = {DarkGrey, LightGrey, White};
    int pixels[Size][Size];
    int counts[16] = {};
    for (int row = 0; row < Size; ++row)
        for (int column = 0; column < Size; ++column) {
            int colour = Black;
            if (InDisc(column, row)) {
                double b = brightness[row][column];
                int best = 0;
                for (int k = 1; k < 3; ++k)
                    if (std::fabs(Palette[levels[k]][0] / 255.0 - b) < std::fabs(Palette[levels[best]][0] / 255.0 - b))
                        best = k;
                colour = levels[best];
                double error = b - Palette[colour][0] / 255.0;
                auto spread = [&](int dc, int dr, double share) {
                    int c = column + dc, r = row + dr;
                    if (c >= 0 && c < Size && r < Size && InDisc(c, r)) brightness[r][c] += error * share;
                };
                spread(1, 0, 7 / 16.0);
                spread(-1, 1, 3 / 16.0);
                spread(0, 1, 5 / 16.0);
                spread(1, 1, 1 / 16.0);
            }
            pixels[row][column] = colour;
            ++counts[colour];
        }

    std::vector<uint8_t> bmp;
    const uint32_t bitsOffset = 40 + 16 * 4, sizeImage = Size * Size / 2;
    PutBitmapFileHeader(&bmp, bitsOffset + sizeImage, bitsOffset);
    PutBitmapInfoHeader(&bmp, Size, Size, 4, sizeImage, 16);
    for (const auto& c : Palette) {
        bmp.push_back(c[2]);
        bmp.push_back(c[1]);
        bmp.push_back(c[0]);
        bmp.push_back(0);
    }
    for (int row = Size - 1; row >= 0; --row)
        for (int column = 0; column < Size; column += 2)
            bmp.push_back(uint8_t(pixels[row][column] << 4 | pixels[row][column + 1]));

    // The disc must be exactly the mask's 0 bits.
    for (int row = 0; row < Size; ++row)
        for (int column = 0; column < Size; ++column)
            if ((pixels[row][column] != Black) != InDisc(column, row)) {
                std::fprintf(stderr, "make_moonicon: pixel %d, %d disagrees with the mask\n", column, row);
                return 1;
            }
    std::printf("moonicon (RT_BITMAP): the full Moon, 32x32, 4 bits per pixel, standard 16-colour order\n");
    std::printf("resource bytes %zu; white %d, light grey %d, dark grey %d, black %d pixels\n",
                bmp.size() - 14, counts[White], counts[LightGrey], counts[DarkGrey], counts[Black]);

    if (argc == 4) {
        const int zoom = 8;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < Size * zoom; ++y)
            for (int x = 0; x < Size * zoom; ++x)
                for (int c = 0; c < 3; ++c) rgb.push_back(Palette[pixels[y / zoom][x / zoom]][c]);
        if (!WritePng(argv[3], Size * zoom, Size * zoom, rgb, false)) return 1;
    }
    return WriteWholeFile(argv[1], bmp) ? 0 : 1;
}
