// jpeg.cpp - JPEG resources decoded by libjpeg-turbo, straight from the
// embedded bytes (no copy), into the 32-bit pixels GetJpegResourceBits hands
// out.
//
// The caller may ask, by the header's biBitCount, for 32-bit pixels (the
// default), 24-bit ones or 8-bit grey (the luma alone), rows padded to four
// bytes as a DIB's are.
//
// A large picture with a restart marker after every row of blocks (the
// realistic style's pictures) is decoded in bands on several threads: each
// band is a JPEG of its own, made of the picture's headers (its frame's
// height made the band's) and the entropy-coded data of its restart
// intervals, with their markers numbered afresh. Every restart resets the
// DC predictions, so a band decodes alone; it is decoded with one row of
// blocks more on either side, which is then dropped, so that the chroma
// upsampling at its edges sees the same neighbours as in one decode, and the
// bands' pixels are exactly those of one decode.
//
// libjpeg reports a fatal error by calling error_exit, which must not return:
// here it jumps back to the call, which fails. Warnings (a picture cut short,
// a corrupt segment) fail the call too: a damaged picture is not shown.
#include "platform/platform.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "platform/portable/embedded.h"
#include "platform/portable/jpeg_errors.h"
#include "platform/portable/portable.h"

namespace {

constexpr int MaxSide = 1 << 14;  // larger pictures are refused
constexpr int MaxBands = 8;
constexpr int MinBandRows = 128;  // pixel rows a band is worth a thread for

void FillHeader(plat::BitmapInfoHeader* header, int width, int height) {
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = width;
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biSizeImage = uint32_t(width) * uint32_t(height) * 4;
}

// Decodes the JPEG in bytes, writing its rows from skip to skip + count - 1
// at out, stride bytes apart, and the others to a scratch row; with width
// and height (when not null) checked against the frame's. False on any
// error or warning. Kept apart from the setjmp in a function of its own, so
// no local variable is changed between setjmp and longjmp.
bool DecodeRows(const uint8_t* bytes, size_t size, int width, int height, int skip, int count,
                uint8_t* out, size_t stride, uint8_t* scratch, int bitCount) {
    jpeg_decompress_struct info;
    portable::JpegErrors errors;
    info.err = portable::UseJpegErrors(&errors);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);  // its own memory refused is an error too
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (int(info.image_width) != width || int(info.image_height) != height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = bitCount == 8 ? JCS_GRAYSCALE : bitCount == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW row = y >= skip && y < skip + count ? out + size_t(y - skip) * stride : scratch;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Where a picture's restart intervals lie, when it can be decoded in bands:
// one baseline scan of all its components, an interval of whole rows of
// blocks.
struct Bands {
    size_t sof = 0;                // the frame header's marker
    size_t scan = 0;               // the first entropy-coded byte
    int rowsPerInterval = 0;       // pixel rows
    bool subsampled = false;       // a component has fewer samples than another
    std::vector<size_t> starts;    // interval k's data: starts[k] .. ends[k] - 1
    std::vector<size_t> ends;
};

unsigned Word(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

bool FindBands(const uint8_t* b, size_t n, int width, int height, Bands* bands) {
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    size_t at = 2;
    int components = 0, hMax = 1, vMax = 1;
    unsigned interval = 0;
    while (at + 4 <= n && bands->scan == 0) {
        if (b[at] != 0xFF) return false;
        const unsigned marker = b[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        const size_t length = Word(b + at + 2);
        if (length < 2 || at + 2 + length > n) return false;
        const uint8_t* p = b + at + 4;
        if (marker == 0xC0 || marker == 0xC1) {
            components = p[5];
            if (length < 8 + 3 * size_t(components) || components < 1) return false;
            for (int c = 0; c < components; ++c) {
                hMax = std::max(hMax, p[7 + 3 * c] >> 4);
                vMax = std::max(vMax, p[7 + 3 * c] & 15);
            }
            bands->sof = at;
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return false;  // progressive, lossless or arithmetic coding
        } else if (marker == 0xDD && length == 4) {
            interval = Word(p);
        } else if (marker == 0xDA) {
            if (bands->sof == 0 || p[0] != components) return false;
            bands->scan = at + 2 + length;
        }
        at += 2 + length;
    }
    bands->subsampled = hMax > 1 || vMax > 1;
    const int blocksAcross = (width + 8 * hMax - 1) / (8 * hMax);
    if (bands->scan == 0 || interval == 0 || interval % unsigned(blocksAcross) != 0) return false;
    bands->rowsPerInterval = int(interval / unsigned(blocksAcross)) * 8 * vMax;
    bands->starts.push_back(bands->scan);
    for (size_t k = bands->scan; k + 1 < n;) {
        if (b[k] != 0xFF) {
            // Entropy-coded data hold 0xFF only before a stuffed 0 or a marker.
            const void* next = std::memchr(b + k, 0xFF, n - 1 - k);
            if (next == nullptr) break;
            k = size_t(static_cast<const uint8_t*>(next) - b);
        } else if (b[k + 1] == 0x00 || b[k + 1] == 0xFF) {
            k += b[k + 1] == 0x00 ? 2 : 1;  // a stuffed byte, or fill before a marker
        } else if (b[k + 1] >= 0xD0 && b[k + 1] <= 0xD7) {
            bands->ends.push_back(k);
            bands->starts.push_back(k + 2);
            k += 2;
        } else if (b[k + 1] == 0xD9) {
            bands->ends.push_back(k);
            break;
        } else {
            return false;  // another marker: not a single scan
        }
    }
    const size_t intervals = size_t((height + bands->rowsPerInterval - 1) / bands->rowsPerInterval);
    return bands->ends.size() == intervals && bands->starts.size() == intervals;
}

struct Band {
    const uint8_t* bytes;
    const Bands* layout;
    int width, height;
    int first, last;       // the intervals whose rows it writes
    uint8_t* out;          // the picture's pixels
    size_t stride;         // bytes a row
    int bitCount;          // 8, 24 or 32
    bool ok;
};

// A JPEG of its own of the picture's intervals from .. to - 1: the
// picture's headers with the frame's height made the band's, the intervals'
// data with their restart markers numbered afresh, the end marker. Returns
// the band's height in pixel rows.
int MakeBandJpeg(const uint8_t* bytes, const Bands& layout, int height, int from, int to,
                 std::vector<uint8_t>* jpeg) {
    const int rows = std::min(height, to * layout.rowsPerInterval) - from * layout.rowsPerInterval;
    jpeg->assign(bytes, bytes + layout.scan);
    (*jpeg)[layout.sof + 5] = uint8_t(rows >> 8);  // the frame's height: marker, length, precision, height
    (*jpeg)[layout.sof + 6] = uint8_t(rows & 0xFF);
    for (int k = from; k < to; ++k) {
        jpeg->insert(jpeg->end(), bytes + layout.starts[size_t(k)], bytes + layout.ends[size_t(k)]);
        const uint8_t marker[2] = {0xFF, uint8_t(k + 1 < to ? 0xD0 + (k - from) % 8 : 0xD9)};
        jpeg->insert(jpeg->end(), marker, marker + 2);
    }
    return rows;
}

// One band: its own JPEG of the intervals first - 1 .. last (within the
// picture), decoded, the rows of first .. last - 1 kept.
void DecodeBand(Band* band) {
    band->ok = false;
    const Bands& layout = *band->layout;
    const int intervals = int(layout.starts.size());
    const int from = std::max(0, band->first - 1), to = std::min(intervals, band->last + 1);
    try {
        std::vector<uint8_t> jpeg;
        const int rows = MakeBandJpeg(band->bytes, layout, band->height, from, to, &jpeg);
        std::vector<uint8_t> scratch(band->stride);
        const size_t stride = band->stride;
        const int firstRow = band->first * layout.rowsPerInterval;
        const int keep = std::min(band->height, band->last * layout.rowsPerInterval) - firstRow;
        band->ok = DecodeRows(jpeg.data(), jpeg.size(), band->width, rows,
                              firstRow - from * layout.rowsPerInterval, keep,
                              band->out + size_t(firstRow) * stride, stride, scratch.data(), band->bitCount);
    } catch (const std::bad_alloc&) {
        band->ok = false;
    }
}

// The picture decoded in bands side by side; false when it cannot be split
// so (then it is decoded at once) or a band fails.
bool DecodeInBands(const uint8_t* bytes, uint32_t size, int width, int height, uint8_t* out, size_t stride,
                   int bitCount, bool* tried) {
    *tried = false;
    int count = std::min({MaxBands, portable::UsableProcessors(), height / MinBandRows});
    if (count < 2) return false;
    Bands layout;
    if (!FindBands(bytes, size, width, height, &layout)) return false;
    const int intervals = int(layout.starts.size());
    count = std::min(count, intervals / 2);
    if (count < 2) return false;
    *tried = true;
    std::vector<Band> bands;
    for (int k = 0; k < count; ++k)
        bands.push_back(Band{bytes, &layout, width, height, intervals * k / count, intervals * (k + 1) / count, out,
                             stride, bitCount, false});
    std::vector<std::thread> helpers;
    size_t started = 1;
    try {
        for (; started < bands.size(); ++started) helpers.emplace_back(DecodeBand, &bands[started]);
    } catch (const std::system_error&) {
        // No more threads: the rest are decoded here.
    }
    DecodeBand(&bands[0]);
    for (size_t k = started; k < bands.size(); ++k) DecodeBand(&bands[k]);
    for (std::thread& t : helpers) t.join();
    for (const Band& b : bands)
        if (!b.ok) return false;
    return true;
}

// Decodes; false on any error.
bool Decode(const uint8_t* bytes, uint32_t size, plat::BitmapInfoHeader* header, void* bits) {
    int width = 0, height = 0;
    if (!portable::ReadJpegSize(bytes, size, &width, &height) || width <= 0 || height <= 0 || width > MaxSide ||
        height > MaxSide)
        return false;
    if (bits == nullptr) {
        FillHeader(header, width, height);
        return true;
    }
    const int bitCount = header->biBitCount;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
    const size_t stride = (size_t(width) * size_t(bitCount) + 31) / 32 * 4;
    if (header->biWidth != width || header->biHeight != -height || header->biSizeImage < stride * size_t(height))
        return false;
    auto* out = static_cast<uint8_t*>(bits);
    try {
        bool tried = false;
        if (DecodeInBands(bytes, size, width, height, out, stride, bitCount, &tried)) return true;
        if (tried) return false;  // a band failed: the data is damaged
        std::vector<uint8_t> scratch(stride);
        return DecodeRows(bytes, size, width, height, 0, height, out, stride, scratch.data(), bitCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

namespace plat {

// A band being read: the decoder, and the band's own JPEG when the picture
// has the restart intervals to make one (else the picture's bytes, decoded
// from the top and the rows above the band passed over).
struct JpegRows {
    jpeg_decompress_struct info;
    portable::JpegErrors errors;
    std::vector<uint8_t> band;
    std::vector<uint8_t> scratch;  // a row passed over
    int left = 0;                  // rows still to be read
    bool created = false, failed = false;
};

}  // namespace plat

namespace {

// Starts the decoder on size bytes and passes over skip rows. Kept apart
// from the setjmp in a function of its own; everything it changes lives in
// rows.
bool StartRows(plat::JpegRows* rows, const uint8_t* bytes, size_t size, int width, int height, int skip,
               int bitCount) {
    rows->info.err = portable::UseJpegErrors(&rows->errors);
    if (setjmp(rows->errors.back)) return false;
    rows->created = true;
    jpeg_create_decompress(&rows->info);  // its own memory refused is an error too
    jpeg_mem_src(&rows->info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&rows->info, TRUE);
    if (int(rows->info.image_width) != width || int(rows->info.image_height) != height) return false;
    rows->info.out_color_space = bitCount == 8 ? JCS_GRAYSCALE : bitCount == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    rows->info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&rows->info);
    // The rows above the band are decoded no further than the rows after
    // them need (no colour conversion, and whole rows of blocks skipped).
    if (skip > 0 && int(jpeg_skip_scanlines(&rows->info, JDIMENSION(skip))) != skip) return false;
    return true;
}

bool ReadRow(plat::JpegRows* rows, void* out) {
    if (setjmp(rows->errors.back)) return false;
    JSAMPROW row = static_cast<JSAMPROW>(out);
    return jpeg_read_scanlines(&rows->info, &row, 1) == 1;
}

}  // namespace

namespace plat {

JpegRows* OpenJpegResourceRows(Instance, const char* name, const char* type, int bitCount, int firstRow,
                               int rowCount) {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    int width = 0, height = 0;
    if ((bitCount != 8 && bitCount != 24 && bitCount != 32) || !portable::FindEmbedded(name, type, &bytes, &size) ||
        size == 0 || !portable::ReadJpegSize(bytes, size, &width, &height) || width <= 0 || height <= 0 ||
        width > MaxSide || height > MaxSide || firstRow < 0 || rowCount <= 0 || rowCount > height - firstRow)
        return nullptr;
    auto* rows = new (std::nothrow) JpegRows;
    if (rows == nullptr) return nullptr;
    try {
        rows->scratch.resize(size_t(width) * size_t(bitCount / 8));
        Bands layout;
        bool started = false;
        if (FindBands(bytes, size, width, height, &layout)) {
            // The intervals that hold the rows, and for subsampled colour one
            // on either side, so that its upsampling at the band's edges sees
            // the same neighbours as in one decode.
            const int intervals = int(layout.starts.size()), context = layout.subsampled ? 1 : 0;
            const int from = std::max(0, firstRow / layout.rowsPerInterval - context);
            const int to = std::min(intervals, (firstRow + rowCount - 1) / layout.rowsPerInterval + 1 + context);
            const int bandHeight = MakeBandJpeg(bytes, layout, height, from, to, &rows->band);
            started = StartRows(rows, rows->band.data(), rows->band.size(), width, bandHeight,
                                firstRow - from * layout.rowsPerInterval, bitCount);
        } else {
            started = StartRows(rows, bytes, size, width, height, firstRow, bitCount);
        }
        if (!started) {
            CloseJpegResourceRows(rows);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        CloseJpegResourceRows(rows);
        return nullptr;
    }
    rows->left = rowCount;
    return rows;
}

bool ReadJpegResourceRow(JpegRows* rows, void* row) {
    if (rows == nullptr || row == nullptr || rows->failed || rows->left <= 0) return false;
    if (!ReadRow(rows, row)) {
        rows->failed = true;
        return false;
    }
    --rows->left;
    return true;
}

void CloseJpegResourceRows(JpegRows* rows) {
    if (rows == nullptr) return;
    if (rows->created) jpeg_destroy_decompress(&rows->info);
    delete rows;
}

int GetJpegResourceBits(Instance, const char* name, const char* type, BitmapInfoHeader* header,
                        void* bits) {
    if (header == nullptr || header->biSize != sizeof(BitmapInfoHeader)) return 0;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!portable::FindEmbedded(name, type, &bytes, &size) || size == 0 ||
        !Decode(bytes, size, header, bits)) {
        if (bits == nullptr) FillHeader(header, 0, 0);
        return 0;
    }
    return -header->biHeight;
}

}  // namespace plat
