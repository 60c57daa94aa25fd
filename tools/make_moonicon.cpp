// make_moonicon.cpp - makes the two Moon pictures: the icon picture (bitmap
// resource "moonicon") of the classic style and the true-colour picture
// (JPEG resource "moon") of the realistic style.
//
//   make_moonicon MOONICON_BMP MOON_JPEG [--preview PNG]
//
// The icon picture: the full Moon, 32 by 32 pixels, 4 bits per pixel in the
// standard 16-colour palette, as a .bmp file whose packed DIB (616 bytes) is
// the resource. The disc is exactly the 0 bits of the icon's AND mask below
// (the saver draws the picture through that mask): those pixels are white,
// light grey or dark grey, every other pixel black. The near side is drawn in
// orthographic view from the places and sizes of its large maria (darker)
// and the bright craters Tycho and Copernicus.
//
// The true-colour picture: the same near side, 256 by 256 pixels, the disc
// filling the square (centre 128, 128, radius 128), with smaller maria, a
// field of craters and Tycho's rays added, in the Moon's faintly warm grey.
// Outside the disc the limb's colour goes on, so that a filter near the edge
// sees no black; the saver cuts the disc out itself, with an antialiased edge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tool_image.h"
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

// ---------------------------------------------------------------------------
// The true-colour picture.

constexpr int PictureSize = 256;
constexpr int PictureQuality = 90;
constexpr double Rad = M_PI / 180;

// A fixed sequence of pseudo-random numbers (SplitMix64), so the picture is
// the same on every run.
uint64_t NextRandom(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Uniform(uint64_t* state) { return double(NextRandom(state) >> 11) * (1.0 / 9007199254740992.0); }

// Smooth value noise in -1..1 over the plane, from a hashed integer lattice.
double LatticeValue(int x, int y, uint64_t seed) {
    uint64_t state = seed ^ (uint64_t(uint32_t(x)) << 32) ^ uint64_t(uint32_t(y));
    return 2 * Uniform(&state) - 1;
}

double ValueNoise(double x, double y, uint64_t seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double tx = x - x0, ty = y - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = LatticeValue(x0, y0, seed), b = LatticeValue(x0 + 1, y0, seed);
    double c = LatticeValue(x0, y0 + 1, seed), d = LatticeValue(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of value noise, coarsest first (period about 1 / frequency).
double Fractal(double x, double y, double frequency, int octaves, uint64_t seed) {
    double sum = 0, amplitude = 1, total = 0;
    for (int k = 0; k < octaves; ++k) {
        sum += amplitude * ValueNoise(x * frequency, y * frequency, seed + uint64_t(k));
        total += amplitude;
        amplitude *= 0.5;
        frequency *= 2.1;
    }
    return sum / total;
}

struct Vec3 {
    double x, y, z;
};

Vec3 UnitOf(double lat, double lon) {
    return {std::cos(lat * Rad) * std::cos(lon * Rad), std::cos(lat * Rad) * std::sin(lon * Rad),
            std::sin(lat * Rad)};
}

// A crater: its centre as a unit vector and in degrees, its radius in
// degrees, how much darker its floor is, and the number of bright rays it
// throws (0 for none).
struct Crater {
    Vec3 centre;
    double lat, lon, radius, floor;
    int rays;
};

// Named craters that show at full Moon, then a field of smaller ones.
std::vector<Crater> MakeCraters() {
    struct Named {
        double lat, lon, radius, floor;
        int rays;
    };
    // Radii from the craters' diameters, at 30.3 km a degree.
    const Named named[] = {
        {-43.3, -11.2, 1.40, 0.04, 14},  // Tycho
        {9.6, -20.1, 1.53, 0.04, 9},     // Copernicus
        {8.1, -38.0, 0.52, 0.04, 7},     // Kepler
        {23.7, -47.4, 0.66, 0.0, 5},     // Aristarchus, the brightest
        {-58.4, -14.4, 3.81, 0.04, 0},   // Clavius
        {-9.3, -1.9, 2.54, 0.06, 0},     // Ptolemaeus
        {-11.4, 26.4, 1.65, 0.04, 0},    // Theophilus
        {-8.9, 61.1, 2.18, 0.04, 0},     // Langrenus
        {-25.4, 60.4, 2.92, 0.04, 0},    // Petavius
        {51.6, -9.4, 1.67, 0.22, 0},     // Plato, its floor dark lava
        {-5.2, -68.6, 2.85, 0.22, 0},    // Grimaldi, likewise
    };
    std::vector<Crater> craters;
    for (const Named& n : named)
        craters.push_back({UnitOf(n.lat, n.lon), n.lat, n.lon, n.radius, n.floor, n.rays});
    uint64_t state = 0x4D6F6F6E5069634Bull;
    for (int k = 0; k < 420; ++k) {
        double lat = std::asin(2 * Uniform(&state) - 1) / Rad;
        double lon = (2 * Uniform(&state) - 1) * 95;
        // Many small craters, few large: radii from 0.4 to 4 degrees.
        double radius = 0.4 * std::pow(10.0, Uniform(&state) * Uniform(&state));
        craters.push_back({UnitOf(lat, lon), lat, lon, radius, 0.035, 0});
    }
    return craters;
}

// The albedo, about 0.5 (dark mare) to 1.1 (fresh ejecta), at latitude and
// longitude in degrees: the maria of the icon's picture with ragged shores,
// craters with darker floors and bright rims, rays, and a fine mottling.
double Albedo(double lat, double lon, const std::vector<Crater>& craters) {
    // Ragged shores: the maria are looked up at a place moved by noise.
    double warpLat = 5 * Fractal(lat, lon, 0.06, 3, 11);
    double warpLon = 5 * Fractal(lat, lon, 0.06, 3, 23);
    double highlandToMare = std::clamp((0.86 - Brightness(lat + warpLat, lon + warpLon)) / 0.36, 0.0, 1.0);
    double a = 1.0 - 0.45 * highlandToMare;
    a += 0.05 * Fractal(lat, lon, 0.15, 4, 37) + 0.03 * Fractal(lat, lon, 0.6, 3, 41);

    const Vec3 p = UnitOf(lat, lon);
    double rays = 0;
    for (const Crater& c : craters) {
        double cosine = p.x * c.centre.x + p.y * c.centre.y + p.z * c.centre.z;
        double reach = c.rays > 0 ? 35 * c.radius : 1.6 * c.radius;
        if (cosine < std::cos(reach * Rad)) continue;
        double d = std::acos(std::clamp(cosine, -1.0, 1.0)) / Rad;
        if (c.rays > 0) {
            double y = std::sin((lon - c.lon) * Rad) * std::cos(lat * Rad);
            double x = std::cos(c.lat * Rad) * std::sin(lat * Rad) -
                       std::sin(c.lat * Rad) * std::cos(lat * Rad) * std::cos((lon - c.lon) * Rad);
            double bearing = std::atan2(y, x);
            double ray = 0;
            for (int k = 0; k < c.rays; ++k) {
                double along = k * 2 * M_PI / c.rays + 0.6 * std::sin(k * 2.3 + c.lat);
                double off = std::remainder(bearing - along, 2 * M_PI) * std::max(d, c.radius);
                ray = std::max(ray, std::exp(-off * off / (0.35 * c.radius * c.radius)));
            }
            if (d > c.radius) rays = std::max(rays, ray * std::exp(-d / (10 * c.radius)));
            a += 0.12 * std::exp(-std::pow(d / (2.2 * c.radius), 2));  // the bright ejecta blanket
        }
        if (d > 1.6 * c.radius) continue;
        double x = d / c.radius;
        // The floor a little darker, the rim brighter.
        if (x < 1) a -= c.floor * (1 - x * x * x * x);
        a += 0.05 * std::exp(-std::pow((x - 1) / 0.2, 2));
    }
    return a + 0.1 * rays;
}

// Packed sRGB of the picture, three bytes a pixel, rows top first.
std::vector<uint8_t> MakeMoonPicture() {
    const std::vector<Crater> craters = MakeCraters();
    const int n = 2;  // samples per pixel along each axis
    const double radius = PictureSize / 2.0;
    std::vector<uint8_t> srgb(size_t(3) * PictureSize * PictureSize);
    for (int py = 0; py < PictureSize; ++py)
        for (int px = 0; px < PictureSize; ++px) {
            double sum = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    double u = (px + (sx + 0.5) / n - radius) / radius;
                    double v = (radius - (py + (sy + 0.5) / n)) / radius;
                    double r = std::hypot(u, v);
                    if (r > 0.995) {
                        u *= 0.995 / r;
                        v *= 0.995 / r;
                    }
                    double lat = std::asin(v) / Rad;
                    double lon = std::asin(u / std::cos(std::asin(v))) / Rad;
                    sum += Albedo(lat, lon, craters);
                }
            // The highlands a light grey, faintly warm; the maria darker and
            // a little cooler.
            double a = sum / (n * n);
            double mare = std::clamp((1.0 - a) / 0.45, 0.0, 1.0);
            const double tint[3] = {1.0, 0.97 + 0.01 * mare, 0.92 + 0.04 * mare};
            uint8_t* out = &srgb[size_t(3) * (size_t(py) * PictureSize + size_t(px))];
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::lround(std::clamp(205 * a * tint[c], 0.0, 255.0)));
        }
    return srgb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--preview")) {
        std::fprintf(stderr, "usage: make_moonicon MOONICON_BMP MOON_JPEG [--preview PNG]\n");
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

    const std::vector<uint8_t> moon = MakeMoonPicture();
    const std::vector<uint8_t> moonJpeg = EncodeJpeg(moon, PictureSize, PictureSize, PictureQuality);
    double mean = 0;
    for (uint8_t v : moon) mean += v;
    mean /= double(moon.size());
    std::printf("\nmoon (JPEG): the full Moon, %dx%d, the disc filling the square; quality %d, "
                "4:2:0: %zu bytes; mean sRGB level %.1f\n",
                PictureSize, PictureSize, PictureQuality, moonJpeg.size(), mean);

    if (argc == 5) {
        const int zoom = 8;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < Size * zoom; ++y)
            for (int x = 0; x < Size * zoom; ++x)
                for (int c = 0; c < 3; ++c) rgb.push_back(Palette[pixels[y / zoom][x / zoom]][c]);
        if (!WritePng(argv[4], Size * zoom, Size * zoom, rgb, false)) return 1;
    }
    return WriteWholeFile(argv[1], bmp) && WriteWholeFile(argv[2], moonJpeg) ? 0 : 1;
}
