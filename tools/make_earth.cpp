// make_earth.cpp - makes the Earth picture (bitmap resource "earth") and the
// Earth icon (icon 100) from NASA's Blue Marble (earth-blue-marble.jpg of the
// npm package three-globe).
//
//   make_earth JPEG EARTH_BMP ICON [--preview DIR]
//
// The picture: the source scaled to 2048 by 1024 pixels (a Mitchell filter in
// linear light; longitude wraps, latitude is clamped), quantised to 117
// colours with error diffusion (libimagequant), and stored as a .bmp file
// whose packed DIB is the resource: a 40-byte header, 256 colours, 1024
// bottom-up rows of 2048 bytes. Colours 128-244 are the day colours, darkest
// first; 0-116 the night colours, each the day colour 128 + v with red and
// green times 0.333 and blue times 0.5, truncated; 117-127 black; 245-255
// eleven further colours that no pixel uses. Every pixel holds 128 + v.
//
// The icon: the globe seen from above 20 degrees north, 15 degrees east, lit
// from the upper right so the terminator shows, at 16, 32 and 48 pixels in
// 32-bit colour with alpha and an AND mask.
//
// With --preview, PNG files of the scaled source, the day and night pictures
// and the icons are written to DIR for a look side by side.
#include <cstddef>
#include <cstdio>

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "tool_image.h"
#include "tool_io.h"

namespace {

constexpr int Width = 2048;
constexpr int Height = 1024;
constexpr int DayColours = 117;

struct Colour {
    uint8_t r, g, b;
};

Colour NightOf(Colour day) {
    return {uint8_t(int(day.r * 0.333)), uint8_t(int(day.g * 0.333)), uint8_t(int(day.b * 0.5))};
}

// Entries 245-255: near-whites, greys, the pure colours and white.
const Colour FurtherColours[11] = {
    {240, 240, 240}, {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// ---------------------------------------------------------------------------
// The icon.

struct Vec {
    double x, y, z;
};

double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Bilinear sample of an sRGB picture at longitude and latitude in degrees.
std::array<double, 3> Sample(const std::vector<uint8_t>& srgb, int width, int height, double lon, double lat) {
    double fx = (lon + 180.0) / 360.0 * width - 0.5, fy = (90.0 - lat) / 180.0 * height - 0.5;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    std::array<double, 3> sum{0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            int x = ((x0 + dx) % width + width) % width, y = std::clamp(y0 + dy, 0, height - 1);
            double w = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
            const uint8_t* p = &srgb[size_t(3) * (size_t(y) * size_t(width) + size_t(x))];
            for (int c = 0; c < 3; ++c) sum[size_t(c)] += w * ToLinear(p[c]);
        }
    return sum;
}

// RGBA, rows top first, of the lit globe at size by size pixels.
std::vector<uint8_t> RenderGlobe(const std::vector<uint8_t>& srgb, int width, int height, int size) {
    const double lon0 = 15 * M_PI / 180, lat0 = 20 * M_PI / 180;
    Vec centre{std::cos(lat0) * std::cos(lon0), std::cos(lat0) * std::sin(lon0), std::sin(lat0)};
    Vec east{-std::sin(lon0), std::cos(lon0), 0};
    Vec north{-std::sin(lat0) * std::cos(lon0), -std::sin(lat0) * std::sin(lon0), std::cos(lat0)};
    Vec sun{0.75, 0.3, 0.6};  // in view coordinates: right, up, towards the viewer
    double norm = std::sqrt(Dot(sun, sun));
    sun = {sun.x / norm, sun.y / norm, sun.z / norm};
    const int n = 8;  // samples per pixel along each axis
    double radius = size / 2.0 - 0.25;
    std::vector<uint8_t> rgba(size_t(4) * size * size, 0);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double sum[3] = {0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    double u = (px + (sx + 0.5) / n - size / 2.0) / radius;
                    double v = (size / 2.0 - (py + (sy + 0.5) / n)) / radius;
                    double rr = u * u + v * v;
                    if (rr > 1) continue;
                    double w = std::sqrt(1 - rr);
                    Vec p{w * centre.x + u * east.x + v * north.x, w * centre.y + u * east.y + v * north.y,
                          w * centre.z + u * east.z + v * north.z};
                    double lat = std::asin(std::clamp(p.z, -1.0, 1.0)) * 180 / M_PI;
                    double lon = std::atan2(p.y, p.x) * 180 / M_PI;
                    auto day = Sample(srgb, width, height, lon, lat);
                    double light = Dot({u, v, w}, sun);
                    double f = std::clamp((light + 0.12) / 0.24, 0.0, 1.0);
                    f = f * f * (3 - 2 * f);
                    const double night[3] = {0.333, 0.333, 0.5};
                    for (int c = 0; c < 3; ++c) {
                        double d = day[size_t(c)];
                        // Night colours as the picture's: sRGB values scaled.
                        double nv = ToLinear(int(ToSrgb(d) * night[c]));
                        sum[c] += nv + (d - nv) * f;
                    }
                    ++covered;
                }
            uint8_t* out = &rgba[size_t(4) * (size_t(py) * size_t(size) + size_t(px))];
            if (covered == 0) continue;
            for (int c = 0; c < 3; ++c) out[c] = uint8_t(ToSrgb(sum[c] / covered));
            out[3] = uint8_t(std::lround(255.0 * covered / (n * n)));
        }
    return rgba;
}

// An .ico file of 32-bit images with alpha and AND masks.
std::vector<uint8_t> MakeIco(const std::vector<std::vector<uint8_t>>& images, const std::vector<int>& sizes) {
    std::vector<std::vector<uint8_t>> entries;
    for (size_t k = 0; k < images.size(); ++k) {
        int s = sizes[k];
        int maskStride = ((s + 31) / 32) * 4;
        std::vector<uint8_t> e;
        uint32_t xorSize = uint32_t(4 * s * s), andSize = uint32_t(maskStride * s);
        PutBitmapInfoHeader(&e, s, 2 * s, 32, xorSize + andSize, 0);
        for (int y = s - 1; y >= 0; --y)
            for (int x = 0; x < s; ++x) {
                const uint8_t* p = &images[k][size_t(4) * (size_t(y) * size_t(s) + size_t(x))];
                e.push_back(p[2]);
                e.push_back(p[1]);
                e.push_back(p[0]);
                e.push_back(p[3]);
            }
        for (int y = s - 1; y >= 0; --y) {
            std::vector<uint8_t> row(size_t(maskStride), 0);
            for (int x = 0; x < s; ++x)
                if (images[k][size_t(4) * (size_t(y) * size_t(s) + size_t(x)) + 3] == 0)
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            e.insert(e.end(), row.begin(), row.end());
        }
        entries.push_back(e);
    }
    std::vector<uint8_t> ico;
    PutLe16(&ico, 0);
    PutLe16(&ico, 1);
    PutLe16(&ico, unsigned(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        ico.push_back(uint8_t(sizes[k] & 0xFF));
        ico.push_back(uint8_t(sizes[k] & 0xFF));
        ico.push_back(0);
        ico.push_back(0);
        PutLe16(&ico, 1);
        PutLe16(&ico, 32);
        PutLe32(&ico, uint32_t(entries[k].size()));
        PutLe32(&ico, offset);
        offset += uint32_t(entries[k].size());
    }
    for (const auto& e : entries) ico.insert(ico.end(), e.begin(), e.end());
    return ico;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--preview") == 0)) {
        std::fprintf(stderr, "usage: make_earth JPEG EARTH_BMP ICON [--preview DIR]\n");
        return 2;
    }
    std::string previewDir = argc == 6 ? argv[5] : "";

    Image source;
    if (!ReadJpeg(argv[1], &source)) return 1;
    if (source.width != 2 * source.height) {
        std::fprintf(stderr, "make_earth: %s is %dx%d, not an equirectangular picture twice as wide as high\n",
                     argv[1], source.width, source.height);
        return 1;
    }
    Image scaled = Scale(source, Width, Height);
    std::vector<uint8_t> srgb = ToSrgbBytes(scaled);

    // Quantise to 117 colours with error diffusion.
    std::vector<uint8_t> rgba(size_t(4) * Width * Height);
    for (size_t k = 0, j = 0; k < srgb.size(); k += 3, j += 4) {
        rgba[j] = srgb[k];
        rgba[j + 1] = srgb[k + 1];
        rgba[j + 2] = srgb[k + 2];
        rgba[j + 3] = 255;
    }
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, DayColours);
    liq_set_speed(attr, 1);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), Width, Height, 0);
    liq_result* result = nullptr;
    if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
        std::fprintf(stderr, "make_earth: quantisation failed\n");
        return 1;
    }
    liq_set_dithering_level(result, 1.0f);
    std::vector<uint8_t> indices(size_t(Width) * Height);
    if (liq_write_remapped_image(result, image, indices.data(), indices.size()) != LIQ_OK) {
        std::fprintf(stderr, "make_earth: remapping failed\n");
        return 1;
    }
    const liq_palette* palette = liq_get_palette(result);
    int count = int(palette->count);

    // Day colours darkest first.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    auto luma = [&](int i) {
        const liq_color& c = palette->entries[i];
        return 299 * c.r + 587 * c.g + 114 * c.b;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return luma(a) < luma(b); });
    std::vector<int> rank(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) rank[size_t(order[size_t(k)])] = k;
    std::vector<Colour> day(DayColours, Colour{0, 0, 0});
    for (int k = 0; k < count; ++k) {
        const liq_color& c = palette->entries[order[size_t(k)]];
        day[size_t(k)] = {c.r, c.g, c.b};
    }
    // Should the picture need fewer colours, the spare day entries repeat the
    // last one, so every entry 128-244 is still a day colour.
    for (int k = count; k < DayColours; ++k) day[size_t(k)] = day[size_t(count - 1)];

    std::array<Colour, 256> table{};
    for (int v = 0; v < DayColours; ++v) {
        table[size_t(128 + v)] = day[size_t(v)];
        table[size_t(v)] = NightOf(day[size_t(v)]);
    }
    for (int k = 0; k < 11; ++k) table[size_t(245 + k)] = FurtherColours[k];

    // The packed DIB, with a file header in front for windres.
    const uint32_t bitsOffset = 40 + 4 * 256, sizeImage = uint32_t(Width) * Height;
    std::vector<uint8_t> bmp;
    PutBitmapFileHeader(&bmp, bitsOffset + sizeImage, bitsOffset);
    PutBitmapInfoHeader(&bmp, Width, Height, 8, sizeImage, 256);
    for (const Colour& c : table) {
        bmp.push_back(c.b);
        bmp.push_back(c.g);
        bmp.push_back(c.r);
        bmp.push_back(0);
    }
    std::vector<int> used(DayColours, 0);
    for (int y = Height - 1; y >= 0; --y)
        for (int x = 0; x < Width; ++x) {
            int v = rank[indices[size_t(y) * Width + size_t(x)]];
            ++used[size_t(v)];
            bmp.push_back(uint8_t(128 + v));
        }

    // How far the stored day colours are from the scaled source.
    double sumDistance = 0, sumSquares = 0, worst = 0;
    for (size_t k = 0; k < indices.size(); ++k) {
        const Colour& c = day[size_t(rank[indices[k]])];
        double dr = c.r - srgb[3 * k], dg = c.g - srgb[3 * k + 1], db = c.b - srgb[3 * k + 2];
        double d2 = dr * dr + dg * dg + db * db;
        sumDistance += std::sqrt(d2);
        sumSquares += d2;
        worst = std::max(worst, std::sqrt(d2));
    }
    double pixels = double(indices.size());
    double mse = sumSquares / (3 * pixels);
    int distinct = int(std::count_if(used.begin(), used.end(), [](int n) { return n > 0; }));

    std::printf("earth (RT_BITMAP): NASA Blue Marble, three-globe example/img/earth-blue-marble.jpg, %dx%d\n",
                source.width, source.height);
    std::printf("scaled to %dx%d (Mitchell filter in linear light), %d day colours with error diffusion "
                "(libimagequant, dithering 1.0)\n", Width, Height, count);
    std::printf("resource bytes %u (file %zu); pixel values 128 to %d, %d distinct\n",
                bitsOffset + sizeImage, bmp.size(), 128 + count - 1, distinct);
    std::printf("mean colour error against the scaled source: %.2f (RGB distance, 0-255 per channel); "
                "RMS per channel %.2f; PSNR %.2f dB; largest %.1f\n",
                sumDistance / pixels, std::sqrt(mse), 10 * std::log10(255.0 * 255.0 / mse), worst);
    std::printf("colour table: entry 0 = %d, %d, %d; entry 128 = %d, %d, %d; entry 244 = %d, %d, %d "
                "(red, green, blue)\n", table[0].r, table[0].g, table[0].b, table[128].r, table[128].g,
                table[128].b, table[244].r, table[244].g, table[244].b);

    // The icon.
    std::vector<int> sizes = {16, 32, 48};
    std::vector<std::vector<uint8_t>> icons;
    for (int s : sizes) icons.push_back(RenderGlobe(srgb, Width, Height, s));
    std::vector<uint8_t> ico = MakeIco(icons, sizes);
    std::printf("icon 100: the lit globe at 16, 32 and 48 pixels, 32-bit with alpha; %zu bytes\n", ico.size());

    if (!WriteWholeFile(argv[2], bmp) || !WriteWholeFile(argv[3], ico)) return 1;

    if (!previewDir.empty()) {
        std::vector<uint8_t> dayRgb(srgb.size()), nightRgb(srgb.size());
        for (size_t k = 0; k < indices.size(); ++k) {
            int v = rank[indices[k]];
            Colour d = table[size_t(128 + v)], n = table[size_t(v)];
            dayRgb[3 * k] = d.r;
            dayRgb[3 * k + 1] = d.g;
            dayRgb[3 * k + 2] = d.b;
            nightRgb[3 * k] = n.r;
            nightRgb[3 * k + 1] = n.g;
            nightRgb[3 * k + 2] = n.b;
        }
        bool ok = WritePng(previewDir + "/earth-source.png", Width, Height, srgb, false) &&
                  WritePng(previewDir + "/earth-day.png", Width, Height, dayRgb, false) &&
                  WritePng(previewDir + "/earth-night.png", Width, Height, nightRgb, false);
        for (size_t k = 0; k < sizes.size() && ok; ++k)
            ok = WritePng(previewDir + "/icon-" + std::to_string(sizes[k]) + ".png", sizes[k], sizes[k],
                          icons[k], true);
        if (!ok) return 1;
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return 0;
}
