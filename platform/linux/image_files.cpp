// image_files.cpp - pictures written as PNG (libdeflate, zlib) or JPEG
// (libjpeg-turbo).
//
// A PNG of at most 256 colours (every classic map: the Earth picture's
// colours, the coastline map's) is written with a palette, a third of the
// bytes of RGB. Its image data is compressed by libdeflate at its fastest
// level without a filter (twice zlib's speed at its fastest, and a little
// smaller), in pieces on several threads at once: each piece is a run of
// raw deflate blocks ending on a byte boundary as after zlib's sync flush
// (the last one the stream's end), so the pieces in order make one deflate
// stream, and their Adler-32 sums combine into the stream's. libdeflate
// makes whole streams only: zlib's inflate finds where a piece's last
// block begins and ends, its final bit is cleared and an empty stored block
// takes it to a byte boundary. A whole map compresses several times faster
// so, at the cost of a few hundred bytes.
//
// A JPEG is baseline, 4:2:0, of the quality asked for; the pixels go to
// libjpeg-turbo as they are, four bytes each or three. A tall picture is encoded in
// bands side by side, each with a restart marker after every row of blocks
// (which also resets the DC predictions), and the bands' entropy-coded data
// are then joined at restart markers into one picture: the same picture a
// single encoder writes with restart_in_rows = 1.
#include "platform/linux/image_files.h"

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <libdeflate.h>
#include <jerror.h>
#include <zlib.h>

#include "platform/portable/portable.h"

namespace image_files {

namespace {

bool LittleEndian() {
    const uint32_t probe = 0x01020304u;
    return *reinterpret_cast<const uint8_t*>(&probe) == 0x04;
}

bool EndsWith(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// PNG.

constexpr size_t PieceBytes = 128 * 1024;  // the least a compressing thread is given
constexpr int MaxPieces = 16;

// The colours of an image, while there are at most 256: an open-addressed
// table of 1024 slots; a key is the colour with bit 31 set, 0 a free slot.
struct ColourTable {
    uint32_t keys[1024];
    uint8_t index[1024];
    uint8_t colours[256][3];
    int count;
};

unsigned SlotOf(uint32_t key) { return (key * 2654435761u) >> 22; }

// The palette index of pixel, added when new; false when the table is full.
bool ColourIndex(ColourTable* table, uint32_t pixel, uint8_t* index) {
    const uint32_t key = (pixel & 0xFFFFFFu) | 0x80000000u;
    for (unsigned slot = SlotOf(key);; slot = (slot + 1) & 1023) {
        if (table->keys[slot] == key) {
            *index = table->index[slot];
            return true;
        }
        if (table->keys[slot] == 0) {
            if (table->count == 256) return false;
            table->keys[slot] = key;
            table->index[slot] = static_cast<uint8_t>(table->count);
            table->colours[table->count][0] = static_cast<uint8_t>((pixel >> 16) & 0xFF);
            table->colours[table->count][1] = static_cast<uint8_t>((pixel >> 8) & 0xFF);
            table->colours[table->count][2] = static_cast<uint8_t>(pixel & 0xFF);
            *index = table->index[slot];
            ++table->count;
            return true;
        }
    }
}

// The rows handed in: 0x00RRGGBB words, or three bytes red, green, blue.
struct Rows {
    const uint32_t* const* words;  // or null
    const uint8_t* const* bytes;
};

uint32_t PixelAt(const uint32_t* row, size_t x) { return row[x] & 0xFFFFFFu; }
uint32_t PixelAt(const uint8_t* row, size_t x) {
    return uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
}

void CopyRgb(const uint32_t* row, size_t w, uint8_t* out) {
    for (size_t x = 0; x < w; ++x) {
        out[3 * x] = uint8_t(row[x] >> 16);
        out[3 * x + 1] = uint8_t(row[x] >> 8);
        out[3 * x + 2] = uint8_t(row[x]);
    }
}
void CopyRgb(const uint8_t* row, size_t w, uint8_t* out) { std::memcpy(out, row, 3 * w); }

// Runs first(context, k) for k = 0 .. count - 1, each on a thread of its own
// (the first on this one, and here too those no thread can be had for);
// once all are done, between(context) on one of them; then second(context,
// k) for every k on the same threads.
struct Between {
    void (*call)(void* context);
    void* context;
    void operator()() noexcept { call(context); }
};

struct TwoPhases {
    void (*first)(void* context, int k);
    void (*second)(void* context, int k);
    void* context;
    std::barrier<Between>* sync;
};

void RunPhasesOf(TwoPhases* phases, int k) {
    phases->first(phases->context, k);
    phases->sync->arrive_and_wait();
    phases->second(phases->context, k);
}

void RunTwoPhases(int count, void (*first)(void* context, int k), void (*between)(void* context),
                  void (*second)(void* context, int k), void* context) {
    std::barrier<Between> sync(count, Between{between, context});
    TwoPhases phases{first, second, context, &sync};
    std::vector<std::thread> helpers;
    int started = 1;
    try {
        for (; started < count; ++started) helpers.emplace_back(RunPhasesOf, &phases, started);
    } catch (const std::system_error&) {
        // No more threads: the rest are done here.
    }
    for (int k = started; k < count; ++k) {
        first(context, k);
        (void)sync.arrive();
    }
    RunPhasesOf(&phases, 0);
    for (int k = started; k < count; ++k) second(context, k);
    for (std::thread& t : helpers) t.join();
}

// Runs work(context, k) for k = 0 .. count - 1, each on a thread of its own
// (the first on this one), or here when no thread can be had.
void RunEach(int count, void (*work)(void* context, int k), void* context) {
    std::vector<std::thread> helpers;
    int started = 1;
    try {
        for (; started < count; ++started) helpers.emplace_back(work, context, started);
    } catch (const std::system_error&) {
        // No more threads: the rest are done here.
    }
    work(context, 0);
    for (int k = started; k < count; ++k) work(context, k);
    for (std::thread& t : helpers) t.join();
}

// One piece of the image data, compressed to raw deflate blocks.
struct Piece {
    const uint8_t* in;
    size_t size;
    bool last;                 // ends the stream
    std::vector<uint8_t> out;
    uLong adler;               // Adler-32 of the piece alone
    bool ok;
};

// Where a whole raw deflate stream's last block begins and where the stream
// ends, in bits from its start: the stream inflated block by block (zlib's
// Z_BLOCK stops after each block's end, and data_type then tells the
// unused bits of the last byte read), the output thrown away. False when
// the data are not one whole stream.
bool FindLastBlock(const std::vector<uint8_t>& data, size_t* lastBlock, size_t* end) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK) return false;
    uint8_t scratch[32768];
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    *lastBlock = 0;  // the first block's, until another boundary is seen
    bool ended = false;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        result = inflate(&z, Z_BLOCK);
        // At a block's end the next bit begins another block; at the last
        // block's end (64 too) the stream ends there.
        if (result == Z_OK && (z.data_type & 128) != 0) {
            const size_t at = size_t(z.total_in) * 8 - size_t(z.data_type & 7);
            if ((z.data_type & 64) == 0) {
                *lastBlock = at;
            } else {
                *end = at;
                ended = true;
            }
        }
    }
    inflateEnd(&z);
    return result == Z_STREAM_END && ended;
}

// A piece compressed by libdeflate at its fastest level; a piece that does
// not end the stream is made to end as a sync flush does: its last block's
// final bit cleared, and an empty stored block after it to reach a byte
// boundary, so that the next piece's blocks follow on.
void Compress(Piece* p) {
    p->ok = false;
    p->adler = libdeflate_adler32(1, p->in, p->size);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (compressor == nullptr) return;
    try {
        p->out.resize(libdeflate_deflate_compress_bound(compressor, p->size) + 8);
    } catch (const std::bad_alloc&) {
        libdeflate_free_compressor(compressor);
        return;
    }
    const size_t size = libdeflate_deflate_compress(compressor, p->in, p->size, p->out.data(), p->out.size());
    libdeflate_free_compressor(compressor);
    if (size == 0) return;
    p->out.resize(size);
    if (p->last) {
        p->ok = true;
        return;
    }
    size_t lastBlock = 0, end = 0;
    if (!FindLastBlock(p->out, &lastBlock, &end)) return;
    p->out[lastBlock / 8] &= uint8_t(~(1u << (lastBlock % 8)));
    p->out.resize((end + 7) / 8);
    if (end % 8 != 0) p->out.back() &= uint8_t((1u << (end % 8)) - 1);  // the bits after the end are 0
    // The stored block's three header bits (0: not final, stored) fit after
    // the end in its last byte, or take a byte of their own; then, from the
    // byte boundary, its length 0 and the length's complement.
    if (end % 8 == 0 || end % 8 > 5) p->out.push_back(0);
    static const uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    p->out.insert(p->out.end(), emptyStored, emptyStored + 4);
    p->ok = true;
}

// A band of the picture's rows made into scan lines (each its filter byte,
// 0 for none, and then its pixels) and compressed, on a thread of its own:
// first as palette indices into a table of the band's own colours, then,
// once every band's colours are known, as indices into the picture's
// palette, or as RGB when the picture has more than 256 colours.
struct PngBand {
    int first, count;          // rows
    std::vector<uint8_t> lines;
    ColourTable colours;       // the band's, first seen first
    bool paletted;             // at most 256 colours in the band
    uint8_t remap[256];        // band index to picture index
    Piece piece;
};

template <typename Pixel>
struct PngJob {
    const Pixel* const* rows;
    size_t width;
    std::vector<PngBand> bands;
    bool paletted;
    ColourTable palette;
};

template <typename Pixel>
void ScanBand(void* context, int k) {
    PngJob<Pixel>& job = *static_cast<PngJob<Pixel>*>(context);
    PngBand& band = job.bands[size_t(k)];
    ColourTable* table = &band.colours;
    std::memset(table, 0, sizeof *table);
    const size_t w = job.width;
    band.paletted = false;
    try {
        band.lines.resize((w + 1) * size_t(band.count));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int y = 0; y < band.count; ++y) {
        const Pixel* row = job.rows[band.first + y];
        uint8_t* out = band.lines.data() + size_t(y) * (w + 1);
        *out++ = 0;
        // A map's neighbours are mostly of one colour: a run costs a compare.
        uint32_t last = ~PixelAt(row, 0);
        uint8_t index = 0;
        for (size_t x = 0; x < w; ++x) {
            const uint32_t pixel = PixelAt(row, x);
            if (pixel != last) {
                // Most colours sit in their first slot: one load and a compare.
                last = pixel;
                const uint32_t key = (last & 0xFFFFFFu) | 0x80000000u;
                const unsigned slot = SlotOf(key);
                index = table->index[slot];
                if (table->keys[slot] != key && !ColourIndex(table, last, &index)) return;
            }
            out[x] = index;
        }
    }
    band.paletted = true;
}

// The picture's palette: the bands' colours in the bands' order, so first
// seen first as in one pass over the picture.
template <typename Pixel>
void MergeColours(void* context) {
    PngJob<Pixel>* job = static_cast<PngJob<Pixel>*>(context);
    std::memset(&job->palette, 0, sizeof job->palette);
    job->paletted = true;
    for (PngBand& band : job->bands) {
        for (int c = 0; c < band.colours.count && job->paletted; ++c) {
            const uint8_t* rgb = band.colours.colours[c];
            const uint32_t pixel = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            job->paletted = band.paletted && ColourIndex(&job->palette, pixel, &band.remap[c]);
        }
        job->paletted = job->paletted && band.paletted;
    }
}

template <typename Pixel>
void FinishBand(void* context, int k) {
    PngJob<Pixel>& job = *static_cast<PngJob<Pixel>*>(context);
    PngBand& band = job.bands[size_t(k)];
    const size_t w = job.width;
    band.piece.ok = false;
    try {
        if (job.paletted) {
            for (int y = 0; y < band.count; ++y) {
                uint8_t* line = band.lines.data() + size_t(y) * (w + 1) + 1;
                for (size_t x = 0; x < w; ++x) line[x] = band.remap[line[x]];
            }
        } else {
            band.lines.resize((3 * w + 1) * size_t(band.count));
            for (int y = 0; y < band.count; ++y) {
                uint8_t* out = band.lines.data() + size_t(y) * (3 * w + 1);
                *out++ = 0;
                CopyRgb(job.rows[band.first + y], w, out);
            }
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    band.piece = Piece{band.lines.data(), band.lines.size(), size_t(k) + 1 == job.bands.size(), {}, 0, false};
    Compress(&band.piece);
}

void PutBigEndian(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

// One chunk: length, type, data and the CRC of type and data.
bool PutChunk(const Sink& out, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8];
    PutBigEndian(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, uInt(size));
    uint8_t tail[4];
    PutBigEndian(tail, uint32_t(crc));
    return out.write(out.context, head, 8) && (size == 0 || out.write(out.context, data, size)) &&
           out.write(out.context, tail, 4);
}

// ---------------------------------------------------------------------------
// JPEG.

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->back, 1);
}

void JpegQuiet(j_common_ptr) {}

// The JPEG's bytes in a buffer of our own, doubled as it fills. Not
// jpeg_mem_dest's: after a failure there (no memory to grow it) the buffer
// it named has been freed and the grown one is out of reach.
struct MemoryOut {
    jpeg_destination_mgr manager;  // first: libjpeg's pointer to it is ours
    unsigned char* data;
    size_t capacity;
};

void StartMemoryOut(j_compress_ptr info) {
    auto* out = reinterpret_cast<MemoryOut*>(info->dest);
    out->manager.next_output_byte = out->data;
    out->manager.free_in_buffer = out->capacity;
}

boolean GrowMemoryOut(j_compress_ptr info) {
    auto* out = reinterpret_cast<MemoryOut*>(info->dest);
    const size_t bigger = out->capacity * 2;
    auto* data = static_cast<unsigned char*>(std::realloc(out->data, bigger));
    if (data == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    out->manager.next_output_byte = data + out->capacity;
    out->manager.free_in_buffer = bigger - out->capacity;
    out->data = data;
    out->capacity = bigger;
    return TRUE;
}

void EndMemoryOut(j_compress_ptr) {}

// Kept apart from the setjmp in a function of its own, so no local variable
// is changed between setjmp and longjmp. The JPEG goes to out (a malloc'd
// buffer, freed by the caller; null after a failure); with restartRows,
// restart markers after every row of blocks.
bool Encode(Rows rows, int width, int height, int quality, bool restartRows, unsigned char** out,
            unsigned long* size, JpegErrors* errors) {
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = JpegFail;
    errors->manager.output_message = JpegQuiet;
    errors->message[0] = '\0';
    *out = nullptr;
    *size = 0;
    MemoryOut memory{};
    memory.capacity = 64 * 1024;
    memory.data = static_cast<unsigned char*>(std::malloc(memory.capacity));
    if (memory.data == nullptr) {
        std::strcpy(errors->message, "out of memory");
        return false;
    }
    memory.manager.init_destination = StartMemoryOut;
    memory.manager.empty_output_buffer = GrowMemoryOut;
    memory.manager.term_destination = EndMemoryOut;
    if (setjmp(errors->back)) {
        jpeg_destroy_compress(&info);
        std::free(memory.data);
        return false;
    }
    jpeg_create_compress(&info);  // its own memory refused is an error too
    info.dest = &memory.manager;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    // 0x00RRGGBB words: blue, green, red, filler in memory on this machine's
    // usual byte order; or red, green, blue bytes.
    info.input_components = rows.words != nullptr ? 4 : 3;
    info.in_color_space = rows.words == nullptr ? JCS_EXT_RGB : LittleEndian() ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_ISLOW;
    if (restartRows) info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const size_t y = info.next_scanline;
        JSAMPROW row = rows.words != nullptr ? reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(rows.words[y]))
                                             : const_cast<JSAMPROW>(rows.bytes[y]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    *out = memory.data;
    *size = static_cast<unsigned long>(memory.capacity - memory.manager.free_in_buffer);
    jpeg_destroy_compress(&info);
    return true;
}

// A band of the picture encoded on its own: restart markers after each of
// its rows of blocks, so that the bands' entropy-coded data join into one
// picture.
struct Band {
    Rows rows;
    int width, height, quality;
    unsigned char* out;
    unsigned long size;
    JpegErrors errors;
    bool ok;
};

void EncodeBand(Band* b) {
    b->out = nullptr;
    b->size = 0;
    b->ok = Encode(b->rows, b->width, b->height, b->quality, true, &b->out, &b->size, &b->errors);
}

// Where a band's entropy-coded data start: just after its start-of-scan
// header; 0 when the JPEG has none. With sof, where its frame header starts.
size_t ScanDataStart(const unsigned char* jpeg, size_t size, size_t* sof) {
    size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= size && jpeg[at] == 0xFF) {
        const unsigned marker = jpeg[at + 1];
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xC0 && sof != nullptr) *sof = at;
        if (marker == 0xDA) return at + 2 + length <= size ? at + 2 + length : 0;
        at += 2 + length;
    }
    return 0;
}

}  // namespace

namespace {

// Rows of blocks a band holds: eight, so that a band ends after a multiple
// of eight restart intervals, and the marker that joins two bands is RST7
// wherever they meet. A block row is 16 pixel rows (4:2:0).
constexpr int BandPixelRows = 8 * 16;
constexpr int MaxBands = 16;

// The picture in bands of BandPixelRows x k rows encoded side by side and
// joined: the first band's headers (its frame's height made the picture's),
// then each band's data, RST7 between them, and the end-of-image marker.
bool EncodeInBands(const Sink& sink, Rows rows, int width, int height, int quality, int bands,
                   std::string* error) {
    const int unit = (height / BandPixelRows + bands - 1) / bands * BandPixelRows;  // rows a band
    std::vector<Band> parts;
    for (int y = 0; y < height; y += unit) {
        const Rows from{rows.words != nullptr ? rows.words + y : nullptr, rows.bytes != nullptr ? rows.bytes + y : nullptr};
        parts.push_back(Band{from, width, std::min(unit, height - y), quality, nullptr, 0, {}, false});
    }
    RunEach(int(parts.size()), [](void* context, int k) { EncodeBand(&static_cast<Band*>(context)[k]); },
            parts.data());

    bool ok = true;
    for (const Band& b : parts) {
        if (!b.ok && ok) *error = b.errors.message[0] != '\0' ? b.errors.message : "JPEG error";
        ok = ok && b.ok;
    }
    size_t sof = 0;
    const size_t head = ok ? ScanDataStart(parts[0].out, parts[0].size, &sof) : 0;
    if (ok && (head == 0 || sof == 0)) {
        *error = "JPEG error";
        ok = false;
    }
    if (ok) {
        // The frame header: marker, length, precision, then the height.
        parts[0].out[sof + 5] = static_cast<unsigned char>(height >> 8);
        parts[0].out[sof + 6] = static_cast<unsigned char>(height & 0xFF);
        static const unsigned char restart7[2] = {0xFF, 0xD7}, end[2] = {0xFF, 0xD9};
        ok = sink.write(sink.context, parts[0].out, head);
        for (size_t k = 0; ok && k < parts.size(); ++k) {
            const size_t from = k == 0 ? head : ScanDataStart(parts[k].out, parts[k].size, nullptr);
            // The data end before the band's own end-of-image marker.
            ok = from > 0 && parts[k].size >= from + 2;
            if (ok) ok = sink.write(sink.context, parts[k].out + from, parts[k].size - 2 - from);
            if (ok && k + 1 < parts.size()) ok = sink.write(sink.context, restart7, 2);
        }
        if (ok) ok = sink.write(sink.context, end, 2);
        if (!ok) *error = std::strerror(errno);
    }
    for (Band& b : parts) std::free(b.out);
    return ok;
}

}  // namespace

// FormatOfName - the picture format a file name asks for.
//
// Given:
//    path  a file name
//
// Returned (function value):
//          FormatPng for a name ending in .png, FormatJpeg for .jpg or .jpeg
//          (in any case), FormatNone for any other
Format FormatOfName(const std::string& path) {
    if (EndsWith(path, ".png")) return FormatPng;
    if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) return FormatJpeg;
    return FormatNone;
}

namespace {

template <typename Pixel>
bool WritePngOf(const Sink& out, const Pixel* const* rows, int width, int height, std::string* error) {
    if (width < 1 || height < 1) {
        *error = "no picture";
        return false;
    }
    // Bands of rows, each at least PieceBytes of scan lines, one a thread.
    PngJob<Pixel> job{rows, size_t(width), {}, false, {}};
    try {
        const size_t cores = size_t(portable::UsableProcessors());
        const size_t bytes = (size_t(width) + 1) * size_t(height);
        const int n = int(std::max<size_t>(1, std::min<size_t>({size_t(MaxPieces), cores, bytes / PieceBytes})));
        job.bands.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            job.bands[size_t(k)].first = int(int64_t(height) * k / n);
            job.bands[size_t(k)].count = int(int64_t(height) * (k + 1) / n) - job.bands[size_t(k)].first;
        }
        RunTwoPhases(n, ScanBand<Pixel>, MergeColours<Pixel>, FinishBand<Pixel>, &job);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return false;
    }
    for (const PngBand& band : job.bands) {
        if (!band.piece.ok) {
            *error = "out of memory";  // deflate fails for want of memory alone
            return false;
        }
    }
    const bool paletted = job.paletted;
    const ColourTable& table = job.palette;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header + 4, uint32_t(height));
    header[8] = 8;                  // bits a sample
    header[9] = paletted ? 3 : 2;   // palette, or RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
    bool ok = out.write(out.context, signature, 8) && PutChunk(out, "IHDR", header, sizeof header);
    if (ok && paletted) ok = PutChunk(out, "PLTE", &table.colours[0][0], size_t(3 * table.count));
    // The zlib stream: its header (deflate, 32K window, the fastest level),
    // the pieces, and the Adler-32 of all the data.
    static const uint8_t zlibHeader[2] = {0x78, 0x01};
    uLong adler = 1;
    for (const PngBand& band : job.bands) adler = adler32_combine(adler, band.piece.adler, z_off_t(band.piece.size));
    uint8_t trailer[4];
    PutBigEndian(trailer, uint32_t(adler));
    if (ok) ok = PutChunk(out, "IDAT", zlibHeader, 2);
    for (size_t k = 0; ok && k < job.bands.size(); ++k)
        ok = PutChunk(out, "IDAT", job.bands[k].piece.out.data(), job.bands[k].piece.out.size());
    if (ok) ok = PutChunk(out, "IDAT", trailer, 4);
    if (ok) ok = PutChunk(out, "IEND", nullptr, 0);
    if (!ok) *error = std::strerror(errno);
    return ok;
}

bool WriteJpegOf(const Sink& out, Rows rows, int width, int height, int quality, std::string* error) {
    if (width < 1 || height < 1 || width > 65500 || height > 65500) {
        *error = "no picture of that size can be a JPEG";
        return false;
    }
    quality = std::clamp(quality, 1, 100);
    const int bands = std::min({MaxBands, portable::UsableProcessors(), height / BandPixelRows});
    if (bands >= 2) {
        if (!EncodeInBands(out, rows, width, height, quality, bands, error)) return false;
    } else {
        JpegErrors errors;
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        if (!Encode(rows, width, height, quality, false, &bytes, &size, &errors)) {
            std::free(bytes);
            *error = errors.message[0] != '\0' ? errors.message : "JPEG error";
            return false;
        }
        const bool whole = out.write(out.context, bytes, size);
        std::free(bytes);
        if (!whole) {
            *error = std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

// WritePng - rows written as a PNG.
//
// Given:
//    out            where the bytes go
//    rows           height pointers to width pixels each, 0x00RRGGBB words
//                   or three bytes red, green, blue
//    width, height  1 or more each
//
// Returned (function value):
//                   false on failure, with error saying why (out may then
//                   hold part of a PNG)
//
// Notes:
//    1. 8 bits a sample, no interlace, no filter, zlib level 1: with a
//       palette of the rows' colours when there are at most 256, else RGB.
bool WritePng(const Sink& out, const uint32_t* const* rows, int width, int height, std::string* error) {
    return WritePngOf(out, rows, width, height, error);
}

bool WritePng(const Sink& out, const uint8_t* const* rows, int width, int height, std::string* error) {
    return WritePngOf(out, rows, width, height, error);
}

// WriteJpeg - rows written as a JPEG.
//
// Given:
//    out            where the bytes go
//    rows           height pointers to width pixels each, 0x00RRGGBB words
//                   or three bytes red, green, blue
//    width, height  1 to 65500 each
//    quality        1 to 100, as libjpeg reads it (90: barely a visible loss)
//
// Returned (function value):
//                   false on failure, with error saying why (out may then
//                   hold part of a JPEG)
//
// Notes:
//    1. Baseline, YCbCr with the colour halved both ways (4:2:0), the
//       standard Huffman tables; a picture of 256 rows or more has restart
//       markers after every row of blocks (16 pixel rows).
bool WriteJpeg(const Sink& out, const uint32_t* const* rows, int width, int height, int quality,
               std::string* error) {
    return WriteJpegOf(out, Rows{rows, nullptr}, width, height, quality, error);
}

bool WriteJpeg(const Sink& out, const uint8_t* const* rows, int width, int height, int quality,
               std::string* error) {
    return WriteJpegOf(out, Rows{nullptr, rows}, width, height, quality, error);
}

}  // namespace image_files
