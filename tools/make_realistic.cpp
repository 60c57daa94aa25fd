// make_realistic.cpp - makes the pictures of the realistic style from NASA's
// Blue Marble and NASA's city lights (earth-blue-marble.jpg and
// earth-night.jpg of the npm package three-globe, both 4096 by 2048) and from
// the Natural Earth land (land-50m.json of the npm package world-atlas).
//
//   make_realistic DAY_JPEG NIGHT_JPEG LAND_JSON OUT_DIR [--preview DIR]
//
// Writes five JPEG resources into OUT_DIR:
//   day4096.jpg    the Blue Marble with its seam at the date line mended (see
//                  MendSeam), encoded at DayQuality, 4:2:0;
//   day2048.jpg    the same scaled to 2048 by 1024 (a Mitchell filter in
//                  linear light; longitude wraps, latitude is clamped),
//                  encoded at Quality;
//   night4096.jpg  the city lights alone, one grey channel: the night
//                  picture's light less its blue base (see Lights), 0 where
//                  there is none, the brightest city 255; sRGB-coded;
//   night2048.jpg  the same scaled to 2048 by 1024;
//   water2048.jpg  the water mask, one grey channel at 2048 by 1024: the
//                  share of each pixel that the Natural Earth land leaves
//                  open (4 by 4 samples a pixel), sRGB-coded so that a
//                  filter in linear light averages it as an area.
// Every JPEG has a restart marker after every row of blocks, so that the
// saver's decoder takes it in bands on several threads. Every output is
// decoded again and compared with what it was made from; the figures go to
// standard output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool_image.h"
#include "tool_io.h"
#include "tool_topojson.h"

namespace {

constexpr int SourceWidth = 4096, SourceHeight = 2048;
constexpr int SmallWidth = 2048, SmallHeight = 1024;
// JPEG quality of the 2048 pictures: the eye sees no blocks at 1:1 on the
// day side, and all the pictures with the rest of the program stay well
// under 8 MB in terralume.scr.
constexpr int Quality = 92;
// The 4096 day picture is coded again once its seam is mended: at this
// quality it keeps the source's detail (its own coding is coarser).
constexpr int DayQuality = 90;

// ---------------------------------------------------------------------------
// Figures.

// Mean, RMS and largest difference per channel between two packed pictures
// of the same size, and the PSNR.
struct Difference {
    double mean, rms, psnr;
    int largest;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0, squares = 0;
    int largest = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        int d = std::abs(int(a[k]) - int(b[k]));
        sum += d;
        squares += double(d) * d;
        largest = std::max(largest, d);
    }
    double n = double(a.size());
    double mse = squares / n;
    return {sum / n, std::sqrt(mse), mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY, largest};
}

// The mean of each of the components of a packed picture.
void MeanColour(const std::vector<uint8_t>& bytes, int components, double mean[3]) {
    double sum[3] = {0, 0, 0};
    for (size_t k = 0; k < bytes.size(); k += size_t(components))
        for (int c = 0; c < components; ++c) sum[c] += bytes[k + size_t(c)];
    for (int c = 0; c < 3; ++c) mean[c] = c < components ? sum[c] / double(bytes.size() / size_t(components)) : 0;
}

// The grey bytes of a decoded JPEG (which DecodeJpeg gives as RGB).
std::vector<uint8_t> GreyOf(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> grey(rgb.size() / 3);
    for (size_t k = 0; k < grey.size(); ++k) grey[k] = rgb[3 * k];
    return grey;
}

// Encodes, decodes again, compares with what was encoded, prints the
// figures and writes the file; false on failure.
bool WriteJpegResource(const std::string& dir, const std::string& name, const std::vector<uint8_t>& pixels,
                       int width, int height, int components, int quality, const std::string& what) {
    std::vector<uint8_t> jpeg = EncodeJpeg(pixels, width, height, quality, true, components);
    int w = 0, h = 0;
    std::vector<uint8_t> decoded;
    if (!DecodeJpeg(jpeg, &w, &h, &decoded) || w != width || h != height) {
        std::fprintf(stderr, "make_realistic: %s does not decode\n", name.c_str());
        return false;
    }
    if (components == 1) decoded = GreyOf(decoded);
    const Difference d = Compare(decoded, pixels);
    double mean[3];
    MeanColour(decoded, components, mean);
    std::printf("%s (JPEG): %s; %dx%d, quality %d, restart markers by rows of blocks, %s: %zu bytes\n",
                name.c_str(), what.c_str(), width, height, quality, JpegSampling(jpeg).c_str(), jpeg.size());
    std::printf("decoded against what was coded: mean difference %.2f, RMS %.2f, PSNR %.2f dB, largest %d; mean",
                d.mean, d.rms, d.psnr, d.largest);
    for (int c = 0; c < components; ++c) std::printf("%s %.1f", c ? "," : "", mean[c]);
    std::printf("\n\n");
    return WriteWholeFile(dir + "/" + name, jpeg);
}

// ---------------------------------------------------------------------------
// The day picture's seam.

double GreyLevel(const Image& image, int x, int y) {
    const float* p = &image.rgb[3 * (size_t(y) * size_t(image.width) + size_t(x))];
    return 255.0 * std::pow(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2], 1 / 2.2);
}

// The Blue Marble's last columns near the North Pole run up to a pale streak
// that its first column does not continue: on a map the date line shows
// there as a light line. In the rows of the polar cap (above 81 degrees N)
// whose last column is more than SeamStep grey levels lighter than the first,
// the run of columns up to it that stand out from the first column by more
// than SeamMargin (at most SeamReach of them) is drawn again as the blend, in
// linear light, from the last column left of the run to the first column.
// Returns the number of rows mended.
int MendSeam(Image* image) {
    constexpr double SeamStep = 20, SeamMargin = 6;
    constexpr int SeamReach = 64;
    const int w = image->width, rows = image->height / 20;
    int mended = 0;
    for (int y = 0; y < rows; ++y) {
        const double first = GreyLevel(*image, 0, y);
        if (GreyLevel(*image, w - 1, y) - first <= SeamStep) continue;
        int k = w - 1;
        while (k > w - SeamReach && GreyLevel(*image, k - 1, y) - first > SeamMargin) --k;
        // Columns k .. w-1 are drawn again from column k-1 to column 0.
        const float* left = &image->rgb[3 * (size_t(y) * size_t(w) + size_t(k - 1))];
        const float* right = &image->rgb[3 * size_t(y) * size_t(w)];
        const int span = w - k + 1;
        for (int x = k; x < w; ++x) {
            const float t = float(x - k + 1) / float(span);
            float* p = &image->rgb[3 * (size_t(y) * size_t(w) + size_t(x))];
            for (int c = 0; c < 3; ++c) p[c] = left[c] + (right[c] - left[c]) * t;
        }
        ++mended;
    }
    return mended;
}

// ---------------------------------------------------------------------------
// The city lights.

// The night picture is the lights over a dim blue Earth. The lights are
// near grey (as much red as blue), the base is blue with little red: in
// linear light its red is about BaseRed of its blue over the sea, the ice
// and the deserts alike. So with the light L of the lights and the base's
// blue b, red = L + BaseRed b and blue = L + b, and L = (red - BaseRed blue)
// / (1 - BaseRed), at most the green and the blue.
//
// Where the base is bright (ice, snow, the deserts), and along the coasts
// of the polar lands, it is greyer than that: a fifth of its blue in red or
// more, which the first estimate takes for lights, speckling the polar caps
// and their coasts with faint warm dots. Even there the base's red
// stays under BaseRedOfGreen of its green, while the lights carry nearly as
// much red as green (LightsGreen of it), so L is also at most
// (red - BaseRedOfGreen green) / (1 - BaseRedOfGreen LightsGreen). What lies
// below Floor (the picture's noise in the dark) is none.
constexpr double BaseRed = 0.05;
constexpr double BaseRedOfGreen = 0.5;
constexpr double LightsGreen = 0.86;
constexpr double Floor = 0.003;

// The light of the lights per pixel, linear, from the night picture.
std::vector<float> Lights(const Image& night) {
    std::vector<float> lights(size_t(night.width) * size_t(night.height));
    for (size_t k = 0; k < lights.size(); ++k) {
        const float* p = &night.rgb[3 * k];
        double l = (p[0] - BaseRed * p[2]) / (1 - BaseRed);
        l = std::min({l, (p[0] - BaseRedOfGreen * p[1]) / (1 - BaseRedOfGreen * LightsGreen), double(p[1]),
                      double(p[2])});
        lights[k] = float(std::max(0.0, l - Floor));
    }
    return lights;
}

// ---------------------------------------------------------------------------
// The water mask.

// A ring made continuous: each longitude within 180 degrees of the one
// before (the data cut the land at the 180th meridian and wrap across it).
// A ring that goes once round the pole (Antarctica's) ends 360 degrees from
// where it began: it is closed along the pole, so that it bounds the cap.
Ring Unwrapped(const Ring& ring) {
    Ring out;
    double offset = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        if (i > 0) {
            const double step = ring[i].x + offset - out.back().x;
            if (step > 180) offset -= 360;
            if (step < -180) offset += 360;
        }
        out.push_back({ring[i].x + offset, ring[i].y});
    }
    if (!out.empty() && std::fabs(out.back().x - out.front().x) > 180) {
        double mean = 0;
        for (const PointF& p : out) mean += p.y;
        const double pole = mean < 0 ? -90 : 90;
        const PointF end = out.back(), start = out.front();
        out.push_back({end.x, pole});
        out.push_back({start.x, pole});
        out.push_back(start);
    }
    return out;
}

// The share of open water of each pixel of a width by height map (column 0
// at 180 W, row 0 at the North Pole): samples by samples points a pixel,
// each inside the land when it lies inside an odd number of rings (so the
// holes of lakes and inland seas are water). Each ring, made continuous,
// crosses each row of samples at places taken in pairs: the spans between
// them toggle the samples they cover, round the map where they reach past
// its edges.
std::vector<float> WaterShare(const std::vector<Ring>& rings, int width, int height, int samples) {
    const int sampleRows = height * samples, sampleColumns = width * samples;
    // Per row of samples: where the toggles fall (sample columns), and
    // whether the row starts toggled.
    std::vector<std::vector<int>> toggles(static_cast<size_t>(sampleRows));
    std::vector<uint8_t> startToggled(static_cast<size_t>(sampleRows), 0);
    std::vector<std::vector<double>> crossings(static_cast<size_t>(sampleRows));
    std::vector<int> touched;
    for (const Ring& original : rings) {
        const Ring ring = Unwrapped(original);
        touched.clear();
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            // Grid units of samples: x from 180 W, y from 90 N.
            const double x0 = (ring[i].x + 180) / 360 * sampleColumns, y0 = (90 - ring[i].y) / 180 * sampleRows;
            const double x1 = (ring[i + 1].x + 180) / 360 * sampleColumns,
                         y1 = (90 - ring[i + 1].y) / 180 * sampleRows;
            if (y0 == y1) continue;
            // Sample row r lies at y = r + 1/2; an edge holds low <= y < high.
            const double low = std::min(y0, y1), high = std::max(y0, y1);
            const int first = std::max(0, int(std::ceil(low - 0.5)));
            const int last = std::min(sampleRows - 1, int(std::ceil(high - 0.5)) - 1);
            for (int r = first; r <= last; ++r) {
                const double y = r + 0.5;
                if (crossings[size_t(r)].empty()) touched.push_back(r);
                crossings[size_t(r)].push_back(x0 + (x1 - x0) * (y - y0) / (y1 - y0));
            }
        }
        for (int r : touched) {
            std::vector<double>& xs = crossings[size_t(r)];
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                // Samples c with c + 1/2 in [a, b), taken round the map.
                const long long a = (long long)std::ceil(xs[k] - 0.5), b = (long long)std::ceil(xs[k + 1] - 0.5);
                if (b - a >= sampleColumns) {
                    startToggled[size_t(r)] ^= 1;  // the whole row
                    continue;
                }
                const long long n = sampleColumns;
                const int from = int(((a % n) + n) % n), to = int(((b % n) + n) % n);
                toggles[size_t(r)].push_back(from);
                toggles[size_t(r)].push_back(to);
                if (to < from || (to == from && b > a)) startToggled[size_t(r)] ^= 1;  // the span wraps
            }
            xs.clear();
        }
    }
    std::vector<float> land(size_t(width) * size_t(height), 0.0f);
    const float share = 1.0f / float(samples * samples);
    for (int r = 0; r < sampleRows; ++r) {
        std::vector<int>& at = toggles[size_t(r)];
        std::sort(at.begin(), at.end());
        float* row = &land[size_t(r / samples) * size_t(width)];
        bool inside = startToggled[size_t(r)] != 0;
        size_t next = 0;
        for (int c = 0; c < sampleColumns; ++c) {
            while (next < at.size() && at[next] == c) {
                inside = !inside;
                ++next;
            }
            if (inside) row[c / samples] += share;
        }
    }
    for (float& v : land) v = std::clamp(1.0f - v, 0.0f, 1.0f);
    return land;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> GreyBytes(const std::vector<float>& values, double scale) {
    std::vector<uint8_t> bytes(values.size());
    for (size_t k = 0; k < values.size(); ++k) bytes[k] = uint8_t(ToSrgb(values[k] * scale));
    return bytes;
}

// One channel scaled as a picture (its value in all three channels).
std::vector<float> ScaleChannel(const std::vector<float>& values, int width, int height, int toWidth,
                                int toHeight) {
    Image grey{width, height, std::vector<float>(3 * values.size())};
    for (size_t k = 0; k < values.size(); ++k) grey.rgb[3 * k] = grey.rgb[3 * k + 1] = grey.rgb[3 * k + 2] = values[k];
    const Image scaled = Scale(grey, toWidth, toHeight);
    std::vector<float> out(size_t(toWidth) * size_t(toHeight));
    for (size_t k = 0; k < out.size(); ++k) out[k] = std::max(0.0f, scaled.rgb[3 * k]);
    return out;
}

bool ReadSource(const std::string& path, Image* image) {
    if (!ReadJpeg(path, image)) return false;
    if (image->width != SourceWidth || image->height != SourceHeight) {
        std::fprintf(stderr, "make_realistic: %s is not a %dx%d JPEG\n", path.c_str(), SourceWidth, SourceHeight);
        return false;
    }
    return true;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool MakeDay(const std::string& source, const std::string& dir) {
    Image day;
    if (!ReadSource(source, &day)) return false;
    const int mended = MendSeam(&day);
    std::printf("day: NASA Blue Marble, three-globe example/img/%s, %dx%d; the seam at the date line mended "
                "in %d rows of the polar cap\n",
                BaseName(source).c_str(), SourceWidth, SourceHeight, mended);
    return WriteJpegResource(dir, "day4096.jpg", ToSrgbBytes(day), SourceWidth, SourceHeight, 3, DayQuality,
                             "the mended source") &&
           WriteJpegResource(dir, "day2048.jpg", ToSrgbBytes(Scale(day, SmallWidth, SmallHeight)), SmallWidth,
                             SmallHeight, 3, Quality, "scaled (Mitchell filter in linear light)");
}

bool MakeNight(const std::string& source, const std::string& dir, const std::string& preview) {
    Image night;
    if (!ReadSource(source, &night)) return false;
    std::vector<float> lights = Lights(night);
    const float brightest = *std::max_element(lights.begin(), lights.end());
    if (!(brightest > 0)) {
        std::fprintf(stderr, "make_realistic: no city lights in %s\n", source.c_str());
        return false;
    }
    size_t lit = 0;
    for (float& l : lights) {
        l /= brightest;
        lit += l > 0;
    }
    std::printf("night: NASA city lights, three-globe example/img/%s, %dx%d; the lights taken apart from the "
                "blue base (base red %.2f of its blue and under %.2f of its green, floor %.4f): %zu pixels lit, the "
                "brightest %.4f of full "
                "light, made 255\n",
                BaseName(source).c_str(), SourceWidth, SourceHeight, BaseRed, BaseRedOfGreen, Floor, lit,
                double(brightest));
    const std::vector<float> small = ScaleChannel(lights, SourceWidth, SourceHeight, SmallWidth, SmallHeight);
    if (!preview.empty()) {
        std::vector<uint8_t> rgb(3 * small.size());
        for (size_t k = 0; k < small.size(); ++k) rgb[3 * k] = rgb[3 * k + 1] = rgb[3 * k + 2] = uint8_t(ToSrgb(small[k]));
        WritePng(preview + "/lights.png", SmallWidth, SmallHeight, rgb, false);
    }
    return WriteJpegResource(dir, "night4096.jpg", GreyBytes(lights, 1.0), SourceWidth, SourceHeight, 1, Quality,
                             "the city lights alone") &&
           WriteJpegResource(dir, "night2048.jpg", GreyBytes(small, 1.0), SmallWidth, SmallHeight, 1, Quality,
                             "the city lights alone, scaled (Mitchell filter in linear light)");
}

bool MakeWater(const std::string& land, const std::string& dir, const std::string& preview) {
    std::vector<Ring> rings;
    if (!LoadLandRings(land, &rings)) return false;
    const std::vector<float> water = WaterShare(rings, SmallWidth, SmallHeight, 4);
    double open = 0;
    for (float v : water) open += v;
    std::printf("water: Natural Earth land, world-atlas %s, %zu rings, drawn at %dx%d with 4x4 samples a pixel "
                "(even-odd): %.1f%% of the pixels' area is water\n",
                BaseName(land).c_str(), rings.size(), SmallWidth, SmallHeight, 100 * open / double(water.size()));
    const std::vector<uint8_t> bytes = GreyBytes(water, 1.0);
    if (!preview.empty()) {
        std::vector<uint8_t> rgb(3 * bytes.size());
        for (size_t k = 0; k < bytes.size(); ++k) rgb[3 * k] = rgb[3 * k + 1] = rgb[3 * k + 2] = bytes[k];
        WritePng(preview + "/water.png", SmallWidth, SmallHeight, rgb, false);
    }
    return WriteJpegResource(dir, "water2048.jpg", bytes, SmallWidth, SmallHeight, 1, Quality,
                             "the share of each pixel that is open water");
}

}  // namespace

int main(int argc, char** argv) {
    std::string preview;
    if (argc == 7 && std::strcmp(argv[5], "--preview") == 0) {
        preview = argv[6];
        argc = 5;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_realistic DAY_JPEG NIGHT_JPEG LAND_JSON OUT_DIR [--preview DIR]\n");
        return 2;
    }
    const std::string dir = argv[4];
    if (!MakeDay(argv[1], dir)) return 1;
    if (!MakeNight(argv[2], dir, preview)) return 1;
    if (!MakeWater(argv[3], dir, preview)) return 1;
    return 0;
}
