// realistic_pictures.cpp - the day and night pictures of the realistic style,
// decoded, resampled to the map's size and kept at that size.
//
// Only the resampled pair is kept: the decoded sources (8 MB each at 2048 by
// 1024, 32 MB at 4096 by 2048) are freed as soon as each is resampled, so a
// relayout at the same map size costs no decoding and no filtering, and the
// memory held is what the map itself needs.
#include "mapdata/realistic_pictures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

uint32_t* RealisticDay = nullptr;
uint32_t* RealisticNight = nullptr;
int RealisticPictureWidth = 0;
int RealisticPictureHeight = 0;
double RealisticPictureCentre = 0.0;

namespace {

constexpr int SmallSourceWidth = 2048;  // the widest map the 2048 pictures serve
constexpr long long PixelsPerThread = 65536;
constexpr int MaxThreads = 16;
constexpr size_t Block = 8;

double SrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

LinearLightTables MakeTables() {
    LinearLightTables t;
    for (int v = 0; v < 256; ++v) t.fromSrgb[v] = uint16_t(std::lround(65535 * SrgbToLinear(v / 255.0)));
    for (int k = 0; k < 16384; ++k) {
        const double s = LinearToSrgb(k / 16383.0);
        t.toSrgb256[k] = uint16_t(std::lround(255 * 256 * s));
        t.toSrgb[k] = uint8_t(std::lround(255 * s));
    }
    return t;
}

// ---------------------------------------------------------------------------
// Resampling.

// The source samples of every output sample along one axis, and their weights.
struct AxisTaps {
    std::vector<int32_t> first;   // index into index and weight, per output sample
    std::vector<int32_t> count;
    std::vector<int32_t> index;
    std::vector<float> weight;
    int widest = 0;               // the largest count
};

int Fold(long long k, int n, bool wrap) {
    if (wrap) {
        long long r = k % n;
        return int(r < 0 ? r + n : r);
    }
    return int(std::clamp<long long>(k, 0, n - 1));
}

// n source samples onto m: shrinking, each output sample averages the stretch
// of source it covers (an area filter); otherwise it interpolates linearly
// between the two nearest sources.
AxisTaps MakeTaps(int n, int m, double shift, bool wrap) {
    AxisTaps taps;
    taps.first.resize(size_t(m));
    taps.count.resize(size_t(m));
    const double scale = double(n) / m;
    for (int o = 0; o < m; ++o) {
        taps.first[size_t(o)] = int32_t(taps.index.size());
        if (scale > 1) {
            const double a = shift + o * scale, b = a + scale;
            for (long long k = (long long)std::floor(a); double(k) < b; ++k) {
                const double overlap = std::min(b, double(k + 1)) - std::max(a, double(k));
                if (overlap <= 0) continue;
                taps.index.push_back(Fold(k, n, wrap));
                taps.weight.push_back(float(overlap / scale));
            }
        } else {
            const double c = shift + (o + 0.5) * scale - 0.5;
            const long long k = (long long)std::floor(c);
            const double f = c - double(k);
            taps.index.push_back(Fold(k, n, wrap));
            taps.weight.push_back(float(1 - f));
            if (f > 0) {
                taps.index.push_back(Fold(k + 1, n, wrap));
                taps.weight.push_back(float(f));
            }
        }
        taps.count[size_t(o)] = int32_t(taps.index.size()) - taps.first[size_t(o)];
        taps.widest = std::max(taps.widest, int(taps.count[size_t(o)]));
    }
    return taps;
}

// acc = w row (first) or acc += w row, n floats: in blocks of eight, whose
// fixed length the vectoriser turns into whole-register operations at the
// optimiser's cheapest setting, the rest one by one.
void Accumulate(float* __restrict acc, const float* __restrict row, float w, size_t n, bool first) {
    size_t k = 0;
    if (first) {
        for (; k + Block <= n; k += Block)
            for (size_t b = 0; b < Block; ++b) acc[k + b] = w * row[k + b];
        for (; k < n; ++k) acc[k] = w * row[k];
    } else {
        for (; k + Block <= n; k += Block)
            for (size_t b = 0; b < Block; ++b) acc[k + b] += w * row[k + b];
        for (; k < n; ++k) acc[k] += w * row[k];
    }
}

// The table entries (0..16383) of n sums of linear light (0..65535, never
// negative): rounded, the largest cut to the table's end.
void ToTableEntries(const float* __restrict sums, int32_t* __restrict entries, size_t n) {
    constexpr float Scale = 16383.0f / 65535.0f;
    size_t k = 0;
    for (; k + Block <= n; k += Block) {
        for (size_t b = 0; b < Block; ++b) {
            const int32_t v = int32_t(sums[k + b] * Scale + 0.5f);
            entries[k + b] = v < 16383 ? v : 16383;
        }
    }
    for (; k < n; ++k) {
        const int32_t v = int32_t(sums[k] * Scale + 0.5f);
        entries[k] = v < 16383 ? v : 16383;
    }
}

struct ResampleJob {
    const uint32_t* source;
    int sourceWidth;
    size_t sourceStride;
    uint32_t* out;
    int width;
    size_t outStride;
    const AxisTaps* across;
    const AxisTaps* down;
    std::atomic<bool> failed;  // a band could not have its scratch memory
};

// Output rows first..first+count-1. Each source row needed is filtered across
// once into a small ring of rows (in linear light, three floats a pixel) and
// the rows of the ring are then filtered down.
void ResampleBand(void* context, int first, int count) {
    ResampleJob& job = *static_cast<ResampleJob*>(context);
    const LinearLightTables& light = LinearLight();
    const int slots = job.down->widest + 1;
    const size_t rowFloats = size_t(3) * size_t(job.width);
    std::vector<float> ring, line, sum;
    std::vector<int> held;
    std::vector<int32_t> entries;
    try {
        ring.resize(size_t(slots) * rowFloats);
        held.assign(size_t(slots), -1);
        line.resize(size_t(3) * size_t(job.sourceWidth));
        sum.resize(rowFloats);
        entries.resize(rowFloats);
    } catch (const std::bad_alloc&) {
        job.failed = true;
        return;
    }
    const float* weights = job.across->weight.data();
    const int32_t* indices = job.across->index.data();

    auto filtered = [&](int row) -> const float* {
        const int slot = row % slots;
        float* out = ring.data() + size_t(slot) * rowFloats;
        if (held[size_t(slot)] == row) return out;
        held[size_t(slot)] = row;
        const uint32_t* in = job.source + size_t(row) * job.sourceStride;
        for (int x = 0; x < job.sourceWidth; ++x) {
            const uint32_t p = in[x];
            line[3 * size_t(x)] = light.fromSrgb[(p >> 16) & 0xFF];
            line[3 * size_t(x) + 1] = light.fromSrgb[(p >> 8) & 0xFF];
            line[3 * size_t(x) + 2] = light.fromSrgb[p & 0xFF];
        }
        for (int x = 0; x < job.width; ++x) {
            float r = 0, g = 0, b = 0;
            const int32_t start = job.across->first[size_t(x)], n = job.across->count[size_t(x)];
            for (int32_t t = start; t < start + n; ++t) {
                const float* s = line.data() + 3 * size_t(indices[t]);
                r += weights[t] * s[0];
                g += weights[t] * s[1];
                b += weights[t] * s[2];
            }
            out[3 * size_t(x)] = r;
            out[3 * size_t(x) + 1] = g;
            out[3 * size_t(x) + 2] = b;
        }
        return out;
    };

    float* acc = sum.data();
    for (int y = first; y < first + count; ++y) {
        const int32_t start = job.down->first[size_t(y)], n = job.down->count[size_t(y)];
        for (int32_t t = start; t < start + n; ++t)
            Accumulate(acc, filtered(job.down->index[size_t(t)]), job.down->weight[size_t(t)], rowFloats,
                       t == start);
        // Linear light 0..65535 to the table's 0..16383, rounded (the weights
        // are never negative, so neither is the sum) and kept in range, in
        // blocks the vectoriser takes; then each channel through the table.
        int32_t* __restrict index = entries.data();
        ToTableEntries(acc, index, rowFloats);
        uint32_t* out = job.out + size_t(y) * job.outStride;
        for (int x = 0; x < job.width; ++x) {
            const int32_t* e = index + 3 * size_t(x);
            out[x] = uint32_t(light.toSrgb[e[0]]) << 16 | uint32_t(light.toSrgb[e[1]]) << 8 | light.toSrgb[e[2]];
        }
    }
}

// ---------------------------------------------------------------------------
// Decoding.

// A decoded JPEG resource, or none (pixels null).
struct Decoded {
    const char* name;
    uint32_t* pixels;
    int width, height;
};

void Decode(Decoded* d) {
    d->pixels = nullptr;
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    if (plat::GetJpegResourceBits(plat::ModuleInstance, d->name, "JPEG", &header, nullptr) <= 0) return;
    d->width = header.biWidth;
    d->height = -header.biHeight;
    if (d->width <= 0 || d->height <= 0) return;
    uint32_t* pixels = NewPixelBlock(size_t(d->width) * size_t(d->height));
    if (pixels == nullptr) return;
    if (plat::GetJpegResourceBits(plat::ModuleInstance, d->name, "JPEG", &header, pixels) != d->height) {
        FreePixelBlock(pixels);
        return;
    }
    d->pixels = pixels;
}


// The resampled picture of a decoded source, or none. At the source's own
// size, with the centre a whole number of its columns, the decoded pixels
// themselves are turned in place and taken over (d.pixels becomes null).
uint32_t* Resampled(Decoded* d, int width, int height, double centre) {
    // Column 0 of the map begins at longitude centre - 180, which lies
    // centre / 360 of the picture's width right of its left edge (180 W).
    const double shift = centre * 0.002777777777777778 * d->width;
    if (width == d->width && height == d->height && shift == std::floor(shift)) {
        const int turn = Fold((long long)shift, width, true);
        for (int y = 0; y < height; ++y) {
            uint32_t* row = d->pixels + size_t(y) * size_t(width);
            std::rotate(row, row + turn, row + width);
            for (int x = 0; x < width; ++x) row[x] &= 0x00FFFFFFu;
        }
        uint32_t* out = d->pixels;
        d->pixels = nullptr;
        return out;
    }
    uint32_t* out = NewPixelBlock(size_t(width) * size_t(height));
    if (out == nullptr) return nullptr;
    if (!ResamplePicture(d->pixels, d->width, d->height, size_t(d->width), out, width, height, size_t(width),
                         shift, true)) {
        FreePixelBlock(out);
        return nullptr;
    }
    return out;
}

// One picture made for the map: decoded, resampled, its source freed.
struct Prepared {
    Decoded source;
    int width, height;
    double centre;
    uint32_t* picture;  // the result, or null
};

void Prepare(Prepared* p) {
    p->picture = nullptr;
    Decode(&p->source);
    if (p->source.pixels == nullptr) return;
    p->picture = Resampled(&p->source, p->width, p->height, p->centre);
    FreePixelBlock(p->source.pixels);
    p->source.pixels = nullptr;
}

}  // namespace

// LinearLight - the sRGB tables, made on first use.
//
// Returned (function value):
//    the tables: fromSrgb, 8-bit sRGB to linear light 0..65535; toSrgb256
//    and toSrgb, linear light / 4 (0..16383) to sRGB times 256 and to 8-bit
//    sRGB, rounded
//
// Notes:
//    1. Made once, by the first thread to ask (safe from several).
const LinearLightTables& LinearLight() {
    static const LinearLightTables tables = MakeTables();  // made once, by the first thread to ask
    return tables;
}

// NewPixelBlock - a block of zero pixels for a picture.
//
// Given:
//    count  pixels, 1 or more
//
// Returned (function value):
//           the block, from the platform's large blocks (VirtualAlloc),
//           whose fresh pages cost few faults; null when it cannot be had
uint32_t* NewPixelBlock(size_t count) {
    if (count == 0 || count > size_t(-1) / 4) return nullptr;
    return static_cast<uint32_t*>(
        plat::VirtualAlloc(nullptr, count * 4, plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE));
}

// FreePixelBlock - frees a block of NewPixelBlock.
//
// Given:
//    pixels  the block, or null (nothing is done)
void FreePixelBlock(uint32_t* pixels) {
    if (pixels != nullptr) plat::VirtualFree(pixels, 0, plat::MEM_RELEASE);
}

// RealisticSourceNames - the JPEG resources that serve a map width pixels
// wide.
//
// Given:
//    width       the map's width, pixels
//
// Returned:
//    day, night  "day2048" and "night2048" up to 2048 pixels,
//                "day4096" and "night4096" above
void RealisticSourceNames(int width, const char** day, const char** night) {
    const bool small = width <= SmallSourceWidth;
    *day = small ? "day2048" : "day4096";
    *night = small ? "night2048" : "night4096";
}

// ResamplePicture - a 32-bit picture resampled to another size in linear
// light.
//
// Given:
//    source                     sourceWidth by sourceHeight pixels, rows
//                               sourceStride pixels apart
//    width, height, outStride   the output's size and row stride, pixels
//    columnShift                source columns, for the output's column 0
//    wrapColumns                whether the left and right edges join
//
// Returned (function value):
//                               false when a size is not positive or the
//                               filter's memory cannot be had (out is then
//                               incomplete)
//
// Returned:
//    out                        width by height pixels, fourth byte 0
//
// Notes:
//    1. Along an axis that shrinks each output pixel averages the
//       stretch of source it covers (an area filter); along one that
//       grows or keeps its size it interpolates linearly (bilinear).
//       Output column x is centred on source column columnShift +
//       (x + 1/2) sourceWidth / width - 1/2. Unwrapped columns, and rows
//       always, are clamped at the edges. Rows are shared among threads.
//       At the same size with a whole-column shift the pixels are copied.
bool ResamplePicture(const uint32_t* source, int sourceWidth, int sourceHeight, size_t sourceStride,
                     uint32_t* out, int width, int height, size_t outStride, double columnShift,
                     bool wrapColumns) {
    if (source == nullptr || out == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 ||
        height <= 0)
        return false;
    if (width == sourceWidth && height == sourceHeight && wrapColumns && columnShift == std::floor(columnShift)) {
        // The same size, shifted by whole columns: a copy, each row turned.
        const int shift = Fold((long long)columnShift, width, true);
        for (int y = 0; y < height; ++y) {
            const uint32_t* in = source + size_t(y) * sourceStride;
            uint32_t* row = out + size_t(y) * outStride;
            for (int x = 0; x < width - shift; ++x) row[x] = in[x + shift] & 0x00FFFFFFu;
            for (int x = width - shift; x < width; ++x) row[x] = in[x + shift - width] & 0x00FFFFFFu;
        }
        return true;
    }
    try {
        const AxisTaps across = MakeTaps(sourceWidth, width, columnShift, wrapColumns);
        const AxisTaps down = MakeTaps(sourceHeight, height, 0.0, false);
        ResampleJob job{source, sourceWidth, sourceStride, out, width, outStride, &across, &down, {false}};
        RunInBands(height, (long long)width * height + (long long)sourceWidth * sourceHeight,
                   ResampleBand, &job);
        return !job.failed;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// PrepareRealisticPictures - the day and night pictures for a map.
//
// Given:
//    width, height  the map's size, pixels
//    centre         its central meridian, degrees east, -180..180
//
// Returned (function value):
//                   false, with no pictures kept, when a resource is missing
//                   or damaged or memory cannot be had
//
// Returned:
//    RealisticDay, RealisticNight and their size and centre
//
// Notes:
//    1. Nothing is done when the pictures are already made for these
//       arguments. Otherwise the two JPEG resources are decoded side by
//       side (the night one on a thread of its own), each resampled as
//       soon as it is decoded (its rows again on threads of their own)
//       and its source freed at once; only the resampled pair is kept.
bool PrepareRealisticPictures(int width, int height, double centre) {
    if (RealisticDay != nullptr && RealisticNight != nullptr && RealisticPictureWidth == width &&
        RealisticPictureHeight == height && RealisticPictureCentre == centre)
        return true;
    ReleaseRealisticPictures();
    if (width <= 0 || height <= 0) return false;

    Prepared day{}, night{};
    RealisticSourceNames(width, &day.source.name, &night.source.name);
    for (Prepared* p : {&day, &night}) {
        p->width = width;
        p->height = height;
        p->centre = centre;
    }
    // The two pictures side by side: the night one on a thread of its own.
    std::thread other;
    try {
        other = std::thread(Prepare, &night);
    } catch (const std::system_error&) {
        Prepare(&night);
    }
    Prepare(&day);
    if (other.joinable()) other.join();

    RealisticDay = day.picture;
    RealisticNight = night.picture;
    if (RealisticDay == nullptr || RealisticNight == nullptr) {
        ReleaseRealisticPictures();
        return false;
    }
    RealisticPictureWidth = width;
    RealisticPictureHeight = height;
    RealisticPictureCentre = centre;
    return true;
}

// ReleaseRealisticPictures - frees the pictures and forgets their size.
void ReleaseRealisticPictures() {
    FreePixelBlock(RealisticDay);
    FreePixelBlock(RealisticNight);
    RealisticDay = nullptr;
    RealisticNight = nullptr;
    RealisticPictureWidth = 0;
    RealisticPictureHeight = 0;
    RealisticPictureCentre = 0.0;
}

// RunInBands - work over rows split into bands on worker threads.
//
// Given:
//    rows     rows 0..rows-1 to be worked
//    pixels   the work's size, for how many threads it is worth
//    work     called as work(context, firstRow, rowCount) once per band
//
// Notes:
//    1. One band per thread, on up to sixteen threads with the calling one
//       among them, and only when each gets at least PixelsPerThread
//       pixels; otherwise one call on the calling thread. Returns when
//       every band is done. When no thread can be started the bands run
//       on the calling thread. work must give the same result however
//       the rows are split.
void RunInBands(int rows, long long pixels, void (*work)(void* context, int firstRow, int rowCount),
                void* context) {
    if (rows <= 0) return;
    long long threads = std::min<long long>(std::max(1u, std::thread::hardware_concurrency()), MaxThreads);
    threads = std::min<long long>({threads, pixels / PixelsPerThread, rows});
    if (threads <= 1) {
        work(context, 0, rows);
        return;
    }
    const int n = int(threads);
    std::thread helpers[MaxThreads];
    int started = 1;  // band 0 is the calling thread's
    try {
        for (; started < n; ++started) {
            const int first = int((long long)rows * started / n);
            const int last = int((long long)rows * (started + 1) / n);
            helpers[started] = std::thread(work, context, first, last - first);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the remaining bands run here.
    }
    work(context, 0, int((long long)rows / n));
    for (int k = started; k < n; ++k) {
        const int first = int((long long)rows * k / n);
        const int last = int((long long)rows * (k + 1) / n);
        work(context, first, last - first);
    }
    for (int k = 1; k < started; ++k) helpers[k].join();
}

void ResetRealisticPicturesState() { ReleaseRealisticPictures(); }
