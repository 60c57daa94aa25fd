// realistic_pictures.cpp - the pictures of the realistic style (the day
// picture, the city lights, the water mask), decoded, resampled to the map's
// size and kept at that size.
//
// Only the resampled pictures are kept, five bytes a map pixel: the decoded
// sources (three bytes a pixel for the day picture, one for the grey ones)
// are freed as soon as each is resampled, so a relayout at the same map
// size costs no decoding and no filtering, and the memory held is what the
// map itself needs.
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

#include "mapdata/bands.h"
#include "platform/platform.h"

uint32_t* RealisticDay = nullptr;
uint8_t* RealisticWater = nullptr;
int RealisticPictureWidth = 0;
int RealisticPictureHeight = 0;
double RealisticPictureCentre = 0.0;

namespace {

constexpr int SmallSourceWidth = 2048;  // the widest map the 2048 pictures serve
constexpr size_t Block = 8;

double SrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Entries first * 16 .. (first + count) * 16 - 1 of the tables from linear
// light.
void FillToSrgb(void* context, int first, int count) {
    LinearLightTables& t = *static_cast<LinearLightTables*>(context);
    for (int k = first * 16; k < (first + count) * 16; ++k) {
        const double s = LinearToSrgb(k / 16383.0);
        t.toSrgb256[k] = uint16_t(std::lround(255 * 256 * s));
        t.toSrgb[k] = uint8_t(std::lround(255 * s));
    }
}

LinearLightTables MakeTables() {
    LinearLightTables t;
    for (int v = 0; v < 256; ++v) {
        t.fromSrgb[v] = uint16_t(std::lround(65535 * SrgbToLinear(v / 255.0)));
        t.fromSrgbFloat[v] = float(t.fromSrgb[v]);
    }
    RunInBands(16384 / 16, 16LL * 16384, FillToSrgb, &t);  // a power each, in bands on the workers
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
    // The same, widest taps to every output sample: the missing ones of
    // weight 0 on the sample's last (adding 0 changes no sum), so that a
    // filter runs without a branch on the count.
    std::vector<int32_t> padIndex;
    std::vector<float> padWeight;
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
    const size_t k = size_t(taps.widest);
    taps.padIndex.resize(size_t(m) * k);
    taps.padWeight.assign(size_t(m) * k, 0.0f);
    for (size_t o = 0; o < size_t(m); ++o) {
        const size_t first = size_t(taps.first[o]), count = size_t(taps.count[o]);
        for (size_t t = 0; t < k; ++t) {
            taps.padIndex[o * k + t] = taps.index[first + std::min(t, count - 1)];
            if (t < count) taps.padWeight[o * k + t] = taps.weight[first + t];
        }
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

// A picture's rows as the filters ask for them: row y's bytes, channel c of
// pixel x at x * pixelBytes + c; null when the row cannot be had. The rows
// are asked for in order, none below the last asked for.
struct RowSource {
    const uint8_t* (*row)(void* context, int y);
    void* context;
    int width, height;
    int pixelBytes;
};

// The filters of one picture onto rows width pixels wide, an output row at
// a time: each source row needed is filtered across once into a small ring
// of rows (in linear light, channels floats a pixel) and the rows of the
// ring are then filtered down. With copy, the source has the output's size
// and is only turned by whole columns.
struct Resampler {
    RowSource source;
    const AxisTaps* across;
    const AxisTaps* down;
    int channels, width;
    bool copy;
    int copyShift;                 // the source column of output column 0
    int slots;
    std::vector<float> ring, line, sum;
    std::vector<int> held;         // the source row in each slot of the ring, or -1
    std::vector<int32_t> entries;
};

// Ready to filter; false when the memory cannot be had.
bool StartResampler(Resampler* r, const RowSource& source, const AxisTaps* across, const AxisTaps* down,
                    int channels, int width, bool copy, int copyShift) {
    r->source = source;
    r->across = across;
    r->down = down;
    r->channels = channels;
    r->width = width;
    r->copy = copy;
    r->copyShift = copyShift;
    if (copy) return true;
    r->slots = down->widest + 1;
    const size_t rowFloats = size_t(channels) * size_t(width);
    try {
        r->ring.resize(size_t(r->slots) * rowFloats);
        r->held.assign(size_t(r->slots), -1);
        r->line.resize(size_t(channels) * size_t(source.width));
        r->sum.resize(rowFloats);
        r->entries.resize(rowFloats);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A row of linear light (Channels floats a pixel) filtered across into
// width pixels: with Taps taps to every sample (the padded ones), or with
// Taps 0 each sample's own number.
template <int Channels, int Taps>
void FilterAcross(const AxisTaps& across, const float* __restrict line, int width, float* __restrict out) {
    if (Taps == 0) {
        const float* weights = across.weight.data();
        const int32_t* indices = across.index.data();
        for (int x = 0; x < width; ++x) {
            float v[Channels] = {};
            const int32_t start = across.first[size_t(x)], n = across.count[size_t(x)];
            for (int32_t t = start; t < start + n; ++t) {
                const float* s = line + Channels * size_t(indices[t]);
                for (int c = 0; c < Channels; ++c) v[c] += weights[t] * s[c];
            }
            for (int c = 0; c < Channels; ++c) out[Channels * size_t(x) + size_t(c)] = v[c];
        }
        return;
    }
    const float* __restrict weights = across.padWeight.data();
    const int32_t* __restrict indices = across.padIndex.data();
    for (int x = 0; x < width; ++x) {
        float v[Channels] = {};
        for (int t = 0; t < Taps; ++t) {
            const float w = weights[size_t(x) * Taps + size_t(t)];
            const float* s = line + Channels * size_t(indices[size_t(x) * Taps + size_t(t)]);
            for (int c = 0; c < Channels; ++c) v[c] += w * s[c];
        }
        for (int c = 0; c < Channels; ++c) out[Channels * size_t(x) + size_t(c)] = v[c];
    }
}

// Source row y filtered across, from the ring; null when the row cannot be
// had.
template <int Channels>
const float* FilteredRow(Resampler* r, int y) {
    const int slot = y % r->slots;
    const size_t rowFloats = size_t(Channels) * size_t(r->width);
    float* out = r->ring.data() + size_t(slot) * rowFloats;
    if (r->held[size_t(slot)] == y) return out;
    const uint8_t* in = r->source.row(r->source.context, y);
    if (in == nullptr) return nullptr;
    r->held[size_t(slot)] = y;
    const float* __restrict linear = LinearLight().fromSrgbFloat;
    float* __restrict line = r->line.data();
    const size_t inBytes = size_t(r->source.pixelBytes);
    for (int x = 0; x < r->source.width; ++x)
        for (int c = 0; c < Channels; ++c) line[Channels * size_t(x) + size_t(c)] = linear[in[size_t(x) * inBytes + size_t(c)]];
    switch (r->across->widest) {
    case 1: FilterAcross<Channels, 1>(*r->across, line, r->width, out); break;
    case 2: FilterAcross<Channels, 2>(*r->across, line, r->width, out); break;
    case 3: FilterAcross<Channels, 3>(*r->across, line, r->width, out); break;
    case 4: FilterAcross<Channels, 4>(*r->across, line, r->width, out); break;
    case 5: FilterAcross<Channels, 5>(*r->across, line, r->width, out); break;
    case 6: FilterAcross<Channels, 6>(*r->across, line, r->width, out); break;
    default: FilterAcross<Channels, 0>(*r->across, line, r->width, out); break;
    }
    return out;
}

// Output row y into out, channel c of pixel x at x * outBytes + c (its other
// bytes left as they are); false when a source row cannot be had.
template <int Channels>
bool ResampleRowOf(Resampler* r, int y, uint8_t* __restrict out, size_t outBytes) {
    const int width = r->width;
    if (r->copy) {
        const uint8_t* in = r->source.row(r->source.context, y);
        if (in == nullptr) return false;
        const size_t inBytes = size_t(r->source.pixelBytes);
        for (int x = 0; x < width; ++x) {
            const int from = x + r->copyShift < width ? x + r->copyShift : x + r->copyShift - width;
            for (int c = 0; c < Channels; ++c) out[size_t(x) * outBytes + size_t(c)] = in[size_t(from) * inBytes + size_t(c)];
        }
        return true;
    }
    const size_t rowFloats = size_t(Channels) * size_t(width);
    float* acc = r->sum.data();
    const int32_t start = r->down->first[size_t(y)], n = r->down->count[size_t(y)];
    for (int32_t t = start; t < start + n; ++t) {
        const float* row = FilteredRow<Channels>(r, r->down->index[size_t(t)]);
        if (row == nullptr) return false;
        Accumulate(acc, row, r->down->weight[size_t(t)], rowFloats, t == start);
    }
    // Linear light 0..65535 to the table's 0..16383, rounded (the weights
    // are never negative, so neither is the sum) and kept in range, in
    // blocks the vectoriser takes; then each channel through the table.
    int32_t* __restrict index = r->entries.data();
    ToTableEntries(acc, index, rowFloats);
    const uint8_t* toSrgb = LinearLight().toSrgb;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < Channels; ++c) out[size_t(x) * outBytes + size_t(c)] = toSrgb[index[Channels * size_t(x) + size_t(c)]];
    return true;
}

bool ResampleRow(Resampler* r, int y, uint8_t* out, size_t outBytes) {
    return r->channels == 1 ? ResampleRowOf<1>(r, y, out, outBytes) : ResampleRowOf<3>(r, y, out, outBytes);
}

// The source rows that output rows first .. first + count - 1 filter.
void SourceRowsOf(const AxisTaps& down, int first, int count, int* from, int* to) {
    *from = down.index[size_t(down.first[size_t(first)])];
    const int last = first + count - 1;
    *to = down.index[size_t(down.first[size_t(last)] + down.count[size_t(last)] - 1)] + 1;
    for (int y = first; y < first + count; ++y)  // at the clamped edges the taps may repeat a row
        for (int32_t t = down.first[size_t(y)]; t < down.first[size_t(y)] + down.count[size_t(y)]; ++t) {
            *from = std::min(*from, int(down.index[size_t(t)]));
            *to = std::max(*to, int(down.index[size_t(t)]) + 1);
        }
}

// A band of a JPEG resource as a row source: its rows read in order.
struct JpegSource {
    plat::JpegRows* rows = nullptr;
    std::vector<uint8_t> row;   // the last row read
    int next = 0;               // the row the next read gives
};

const uint8_t* JpegRow(void* context, int y) {
    JpegSource& s = *static_cast<JpegSource*>(context);
    if (y == s.next - 1) return s.row.data();
    if (y < s.next) return nullptr;  // behind: the filters never ask so
    for (; s.next <= y; ++s.next)
        if (!plat::ReadJpegResourceRow(s.rows, s.row.data())) return nullptr;
    return s.row.data();
}

// A picture in memory as a row source.
const uint8_t* PictureRow(void* context, int y) {
    const BytePicture& p = *static_cast<const BytePicture*>(context);
    return p.bytes + size_t(y) * p.stride;
}

struct ResampleJob {
    BytePicture source, out;
    int channels;
    const AxisTaps* across;
    const AxisTaps* down;
    std::atomic<bool> failed;  // a band could not have its scratch memory
};

// Output rows first..first+count-1 of a picture in memory.
void ResampleBand(void* context, int first, int count) {
    ResampleJob& job = *static_cast<ResampleJob*>(context);
    Resampler r;
    const RowSource source{PictureRow, &job.source, job.source.width, job.source.height, job.source.pixelBytes};
    try {
        if (!StartResampler(&r, source, job.across, job.down, job.channels, job.out.width, false, 0)) {
            job.failed = true;
            return;
        }
    } catch (const std::bad_alloc&) {
        job.failed = true;
        return;
    }
    for (int y = first; y < first + count; ++y)
        ResampleRow(&r, y, job.out.bytes + size_t(y) * job.out.stride, size_t(job.out.pixelBytes));
}

// ---------------------------------------------------------------------------
// Decoding.

// A decoded JPEG resource, bitCount bits a pixel (8, 24 or 32), or none
// (pixels null).
struct Decoded {
    const char* name;
    int bitCount;
    uint8_t* pixels;
    int width, height;
    size_t stride;
};

void FreeDecoded(Decoded* d) {
    std::free(d->pixels);
    d->pixels = nullptr;
}

// Decodes into a fresh block; with into (a block of width * height 32-bit
// pixels) into that, when the picture has that size.
void Decode(Decoded* d, uint32_t* into = nullptr, int intoWidth = 0, int intoHeight = 0) {
    d->pixels = nullptr;
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    if (plat::GetJpegResourceBits(plat::ModuleInstance, d->name, "JPEG", &header, nullptr) <= 0) return;
    d->width = header.biWidth;
    d->height = -header.biHeight;
    if (d->width <= 0 || d->height <= 0) return;
    if (into != nullptr && (d->width != intoWidth || d->height != intoHeight || d->bitCount != 32)) return;
    d->stride = (size_t(d->width) * size_t(d->bitCount) + 31) / 32 * 4;
    header.biBitCount = uint16_t(d->bitCount);
    header.biSizeImage = uint32_t(d->stride * size_t(d->height));
    uint8_t* pixels = into != nullptr ? reinterpret_cast<uint8_t*>(into)
                                      : static_cast<uint8_t*>(std::malloc(d->stride * size_t(d->height)));
    if (pixels == nullptr) return;
    if (plat::GetJpegResourceBits(plat::ModuleInstance, d->name, "JPEG", &header, pixels) != d->height) {
        if (into == nullptr) std::free(pixels);
        return;
    }
    d->pixels = pixels;
}

// Where map column 0 lies in a source picture width pixels wide: column 0
// of the map begins at longitude centre - 180, which lies centre / 360 of
// the picture's width right of its left edge (180 W).
double ShiftOf(double centre, int width) { return centre * 0.002777777777777778 * width; }

// The pictures made for the map: the day picture and the lights decoded
// (the lights and the water on a thread of their own) and each resampled as
// soon as it can be, its source freed at once.
struct Making {
    int width, height;
    double centre;
    uint32_t* day;       // the result, width * height, or null
    uint8_t* water;      // the result, width * height, or null
    Decoded lights, mask;
};

// The day picture: decoded straight into the map's block and turned in
// place when it has the map's size and the centre is a whole number of its
// columns, else decoded three bytes a pixel and resampled.
bool MakeDay(Making* m, const char* name) {
    const size_t count = size_t(m->width) * size_t(m->height);
    m->day = NewPixelBlock(count);
    if (m->day == nullptr) return false;
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    if (plat::GetJpegResourceBits(plat::ModuleInstance, name, "JPEG", &header, nullptr) <= 0) return false;
    const int w = header.biWidth, h = -header.biHeight;
    const double shift = ShiftOf(m->centre, w);
    if (w == m->width && h == m->height && shift == std::floor(shift)) {
        Decoded d{name, 32, nullptr, 0, 0, 0};
        Decode(&d, m->day, m->width, m->height);
        if (d.pixels == nullptr) return false;
        const int turn = Fold((long long)shift, w, true);
        for (int y = 0; y < h; ++y) {
            uint32_t* row = m->day + size_t(y) * size_t(w);
            std::rotate(row, row + turn, row + w);
            for (int x = 0; x < w; ++x) row[x] &= 0x00FFFFFFu;
        }
        return true;
    }
    Decoded d{name, 24, nullptr, 0, 0, 0};
    Decode(&d);
    if (d.pixels == nullptr) return false;
    const BytePicture from{d.pixels, d.width, d.height, d.stride, 3};
    const BytePicture to{reinterpret_cast<uint8_t*>(m->day), m->width, m->height, size_t(m->width) * 4, 4};
    const bool ok = ResampleChannels(from, to, 3, ShiftOf(m->centre, d.width), true);
    FreeDecoded(&d);
    return ok;
}

void DecodeGrey(void* context) {
    Making* m = static_cast<Making*>(context);
    Decode(&m->lights);
    Decode(&m->mask);
}

// A grey source resampled into one byte of each pixel of out, then freed.
bool PlaceGrey(Decoded* d, uint8_t* out, int width, int height, int pixelBytes, double centre) {
    if (d->pixels == nullptr) return false;
    const BytePicture from{d->pixels, d->width, d->height, d->stride, 1};
    const BytePicture to{out, width, height, size_t(width) * size_t(pixelBytes), pixelBytes};
    const bool ok = ResampleChannels(from, to, 1, ShiftOf(centre, d->width), true);
    FreeDecoded(d);
    return ok;
}

}  // namespace

// The filters from one source picture to the map.
struct RealisticSource {
    const char* name;
    int bitCount;              // 24 (the day picture) or 8 (grey)
    int width, height;
    int channels;
    bool copy;                 // of the map's size and turned by whole columns
    int copyShift;
    AxisTaps across, down;
};

struct RealisticSources {
    int width, height;
    RealisticSource picture[3];  // the day, the lights, the water
};

// A band's decoders and filters.
struct RealisticRows {
    JpegSource source[3];
    Resampler resampler[3];
};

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
//    day, lights  "day2048" and "night2048" up to 2048 pixels,
//                 "day4096" and "night4096" above
void RealisticSourceNames(int width, const char** day, const char** lights) {
    const bool small = width <= SmallSourceWidth;
    *day = small ? "day2048" : "day4096";
    *lights = small ? "night2048" : "night4096";
}

// ResampleChannels - one or three sRGB-coded bytes of each pixel resampled
// in linear light.
//
// Given:
//    source       the picture read: channel c of pixel (x, y) at bytes +
//                 y stride + x pixelBytes + c
//    channels     1 or 3
//    columnShift  source columns, for the output's column 0
//    wrapColumns  whether the left and right edges join
//
// Returned (function value):
//                 false when a size is not positive or the filter's memory
//                 cannot be had (out is then incomplete)
//
// Returned:
//    out          the same channels of its pixels; its other bytes are
//                 left as they are
//
// Notes:
//    1. The filters of ResamplePicture. At the same size with a
//       whole-column shift the bytes are copied.
bool ResampleChannels(const BytePicture& source, const BytePicture& out, int channels, double columnShift,
                      bool wrapColumns) {
    if (source.bytes == nullptr || out.bytes == nullptr || source.width <= 0 || source.height <= 0 ||
        out.width <= 0 || out.height <= 0 || (channels != 1 && channels != 3) || source.pixelBytes < channels ||
        out.pixelBytes < channels)
        return false;
    if (out.width == source.width && out.height == source.height && wrapColumns &&
        columnShift == std::floor(columnShift)) {
        // The same size, shifted by whole columns: a copy, each row turned.
        const int shift = Fold((long long)columnShift, out.width, true);
        for (int y = 0; y < out.height; ++y) {
            const uint8_t* in = source.bytes + size_t(y) * source.stride;
            uint8_t* row = out.bytes + size_t(y) * out.stride;
            for (int x = 0; x < out.width; ++x) {
                const int from = x + shift < out.width ? x + shift : x + shift - out.width;
                for (int c = 0; c < channels; ++c)
                    row[size_t(x) * size_t(out.pixelBytes) + size_t(c)] =
                        in[size_t(from) * size_t(source.pixelBytes) + size_t(c)];
            }
        }
        return true;
    }
    try {
        const AxisTaps across = MakeTaps(source.width, out.width, columnShift, wrapColumns);
        const AxisTaps down = MakeTaps(source.height, out.height, 0.0, false);
        ResampleJob job{source, out, channels, &across, &down, {false}};
        RunInBands(out.height, (long long)out.width * out.height + (long long)source.width * source.height,
                   ResampleBand, &job);
        return !job.failed;
    } catch (const std::bad_alloc&) {
        return false;
    }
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
    if (source == nullptr || out == nullptr || width <= 0 || height <= 0) return false;
    const BytePicture from{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(source)), sourceWidth, sourceHeight,
                           sourceStride * 4, 4};
    const BytePicture to{reinterpret_cast<uint8_t*>(out), width, height, outStride * 4, 4};
    if (!ResampleChannels(from, to, 3, columnShift, wrapColumns)) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out[size_t(y) * outStride + size_t(x)] &= 0x00FFFFFFu;
    return true;
}

// PrepareRealisticPictures - the pictures for a map.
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
//    RealisticDay, RealisticWater and their size and centre
//
// Notes:
//    1. Nothing is done when the pictures are already made for these
//       arguments. Otherwise the day picture is decoded (three bytes a
//       pixel, or straight into its block when it has the map's size) and
//       resampled while the lights and the water mask are decoded (one
//       grey byte a pixel) on a thread of their own; each is resampled into
//       its place and its source freed at once.
bool PrepareRealisticPictures(int width, int height, double centre) {
    if (RealisticDay != nullptr && RealisticWater != nullptr && RealisticPictureWidth == width &&
        RealisticPictureHeight == height && RealisticPictureCentre == centre)
        return true;
    ReleaseRealisticPictures();
    if (width <= 0 || height <= 0) return false;

    const char* dayName = nullptr;
    const char* lightsName = nullptr;
    RealisticSourceNames(width, &dayName, &lightsName);
    Making m{width, height, centre, nullptr, nullptr, {lightsName, 8, nullptr, 0, 0, 0},
             {"water2048", 8, nullptr, 0, 0, 0}};
    // The grey pictures are decoded on a thread of their own.
    std::thread other;
    try {
        other = std::thread(DecodeGrey, &m);
    } catch (const std::system_error&) {
        DecodeGrey(&m);
    }
    bool ok = MakeDay(&m, dayName);
    if (other.joinable()) other.join();
    ok = ok && PlaceGrey(&m.lights, reinterpret_cast<uint8_t*>(m.day) + 3, width, height, 4, centre);
    if (ok) {
        m.water = static_cast<uint8_t*>(plat::VirtualAlloc(nullptr, size_t(width) * size_t(height),
                                                           plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE));
        ok = m.water != nullptr && PlaceGrey(&m.mask, m.water, width, height, 1, centre);
    }
    FreeDecoded(&m.lights);
    FreeDecoded(&m.mask);
    RealisticDay = m.day;
    RealisticWater = m.water;
    if (!ok) {
        ReleaseRealisticPictures();
        return false;
    }
    RealisticPictureWidth = width;
    RealisticPictureHeight = height;
    RealisticPictureCentre = centre;
    return true;
}

// MakeRealisticSources - the filters that make a map's pictures from their
// sources a band at a time.
//
// Given:
//    width, height  the map's size, pixels
//    centre         its central meridian, degrees east, -180..180
//
// Returned (function value):
//                   the filters (FreeRealisticSources frees them), or null
//                   when a source is missing or damaged or memory cannot
//                   be had
//
// Notes:
//    1. The sources and filters of PrepareRealisticPictures: its pictures
//       and these bands' rows are the same bytes.
RealisticSources* MakeRealisticSources(int width, int height, double centre) {
    if (width <= 0 || height <= 0) return nullptr;
    const char* dayName = nullptr;
    const char* lightsName = nullptr;
    RealisticSourceNames(width, &dayName, &lightsName);
    auto* s = new (std::nothrow) RealisticSources;
    if (s == nullptr) return nullptr;
    s->width = width;
    s->height = height;
    const char* names[3] = {dayName, lightsName, "water2048"};
    try {
        for (int k = 0; k < 3; ++k) {
            RealisticSource& p = s->picture[k];
            p.name = names[k];
            p.bitCount = k == 0 ? 24 : 8;
            p.channels = k == 0 ? 3 : 1;
            plat::BitmapInfoHeader header{};
            header.biSize = sizeof header;
            if (plat::GetJpegResourceBits(plat::ModuleInstance, p.name, "JPEG", &header, nullptr) <= 0) {
                delete s;
                return nullptr;
            }
            p.width = header.biWidth;
            p.height = -header.biHeight;
            const double shift = ShiftOf(centre, p.width);
            p.copy = p.width == width && p.height == height && shift == std::floor(shift);
            p.copyShift = p.copy ? Fold((long long)shift, width, true) : 0;
            if (!p.copy) {
                p.across = MakeTaps(p.width, width, shift, true);
                p.down = MakeTaps(p.height, height, 0.0, false);
            }
        }
    } catch (const std::bad_alloc&) {
        delete s;
        return nullptr;
    }
    return s;
}

// FreeRealisticSources - frees the filters (null does nothing).
void FreeRealisticSources(RealisticSources* sources) { delete sources; }

// OpenRealisticRows - a band of the map's pictures, made straight from the
// sources.
//
// Given:
//    sources          MakeRealisticSources of the map
//    first, count     the band: map rows first .. first + count - 1
//
// Returned (function value):
//                     the band's decoders and filters (CloseRealisticRows
//                     frees them), or null when a source is damaged or
//                     memory cannot be had
//
// Notes:
//    1. Only the source rows that the band's filters need are decoded.
//       A handle serves one thread at a time.
RealisticRows* OpenRealisticRows(const RealisticSources* sources, int first, int count) {
    if (sources == nullptr || first < 0 || count <= 0 || first + count > sources->height) return nullptr;
    auto* rows = new (std::nothrow) RealisticRows;
    if (rows == nullptr) return nullptr;
    try {
        for (int k = 0; k < 3; ++k) {
            const RealisticSource& p = sources->picture[k];
            int from = first, to = first + count;
            if (!p.copy) SourceRowsOf(p.down, first, count, &from, &to);
            JpegSource& in = rows->source[k];
            in.rows = plat::OpenJpegResourceRows(plat::ModuleInstance, p.name, "JPEG", p.bitCount, from, to - from);
            in.next = from;
            in.row.resize(size_t(p.width) * size_t(p.bitCount / 8));
            const RowSource source{JpegRow, &in, p.width, p.height, p.bitCount / 8};
            if (in.rows == nullptr || !StartResampler(&rows->resampler[k], source, &p.across, &p.down, p.channels,
                                                      sources->width, p.copy, p.copyShift)) {
                CloseRealisticRows(rows);
                return nullptr;
            }
        }
    } catch (const std::bad_alloc&) {
        CloseRealisticRows(rows);
        return nullptr;
    }
    return rows;
}

// ReadRealisticRow - one row of a band's pictures.
//
// Given:
//    rows   OpenRealisticRows
//    y      a map row of the band, each once, in order
//
// Returned (function value):
//           false when a source's data are damaged
//
// Returned:
//    day    the map's width of pixels, 0xLLRRGGBB, as RealisticDay's row y
//    water  the map's width of bytes, as RealisticWater's row y
bool ReadRealisticRow(RealisticRows* rows, int y, uint32_t* day, uint8_t* water) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(day);
    return ResampleRow(&rows->resampler[0], y, bytes, 4) && ResampleRow(&rows->resampler[1], y, bytes + 3, 4) &&
           ResampleRow(&rows->resampler[2], y, water, 1);
}

// CloseRealisticRows - frees a band's decoders and filters (null does
// nothing).
void CloseRealisticRows(RealisticRows* rows) {
    if (rows == nullptr) return;
    for (JpegSource& in : rows->source) plat::CloseJpegResourceRows(in.rows);
    delete rows;
}

// ReleaseRealisticPictures - frees the pictures and forgets their size.
void ReleaseRealisticPictures() {
    FreePixelBlock(RealisticDay);
    if (RealisticWater != nullptr) plat::VirtualFree(RealisticWater, 0, plat::MEM_RELEASE);
    RealisticDay = nullptr;
    RealisticWater = nullptr;
    RealisticPictureWidth = 0;
    RealisticPictureHeight = 0;
    RealisticPictureCentre = 0.0;
}

void ResetRealisticPicturesState() { ReleaseRealisticPictures(); }
