// headless.cpp - the saver window on a software window of its own, written
// to a PNG: `terralume render`, and the picture the program makes when it
// has no display.
#include "platform/linux/hosts.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/portable/portable.h"

namespace {

// The saver window draws its first map at the second tick of its one-second
// timer (the first tick is ignored). The window is made this long before the
// frame's time, and the clock then runs up to that time.
constexpr int LeadInMilliseconds = 2000;

// zlib level 1, no filter: the fastest of libpng's settings that still
// halves a map; a wallpaper is written often. An image of at most 256
// colours (every map without the status line's shaded text) is written with
// a palette, a third of the bytes to compress.
constexpr int PngCompressionLevel = 1;

// The colours of an image, while there are at most 256: an open-addressed
// table of 1024 slots; a key is the colour with bit 31 set, 0 a free slot.
struct ColourTable {
    uint32_t keys[1024];
    uint8_t index[1024];
    png_color colours[256];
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
            table->colours[table->count] = {static_cast<png_byte>((pixel >> 16) & 0xFF),
                                            static_cast<png_byte>((pixel >> 8) & 0xFF),
                                            static_cast<png_byte>(pixel & 0xFF)};
            *index = table->index[slot];
            ++table->count;
            return true;
        }
    }
}

// True, with the table filled and every pixel's palette index in indices
// (width x height bytes), when the rows hold at most 256 colours.
bool IndexColours(const uint32_t* const* rows, int width, int height, ColourTable* table,
                  std::vector<png_byte>* indices) {
    std::memset(table, 0, sizeof *table);
    indices->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    png_byte* out = indices->data();
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = rows[y];
        for (int x = 0; x < width; ++x) {
            // Most colours sit in their first slot: one load and a compare.
            const uint32_t key = (row[x] & 0xFFFFFFu) | 0x80000000u;
            const unsigned slot = SlotOf(key);
            uint8_t index = table->index[slot];
            if (table->keys[slot] != key && !ColourIndex(table, row[x], &index)) return false;
            *out++ = index;
        }
    }
    return true;
}

struct PngErrorState {
    std::jmp_buf jump;
    char message[200];
};

void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// libpng's output: the file's own writes, so that a failure is told in the
// system's words ("No space left on device"), not as libpng's "Write Error".
void PngWrite(png_structp png, png_bytep data, size_t size) {
    auto* file = static_cast<portable::OutputFile*>(png_get_io_ptr(png));
    if (!portable::WriteOutputFile(file, data, size)) png_error(png, std::strerror(file->error));
}

void PngFlush(png_structp) {}

// Writes rows (0x00RRGGBB pixels, width each) as an 8-bit PNG to file: with
// table's palette and indices (width x height) when table is given, else
// RGB. False with the reason on failure.
bool WritePngRows(portable::OutputFile* file, const uint32_t* const* rows, int width, int height,
                  const ColourTable* table, const png_byte* indices, std::string* why) {
    PngErrorState state;
    state.message[0] = '\0';
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (png == nullptr) {
        *why = std::strerror(ENOMEM);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *why = std::strerror(ENOMEM);
        return false;
    }
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        *why = state.message[0] ? state.message : "PNG error";
        return false;
    }
    png_set_write_fn(png, file, PngWrite, PngFlush);
    // Large chunks: few writes, even of a 16384-pixel picture.
    png_set_compression_buffer_size(png, 1 << 18);
    png_set_compression_level(png, PngCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 table ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (table) png_set_PLTE(png, info, table->colours, table->count);
    png_write_info(png, info);
    if (table) {
        for (int y = 0; y < height; ++y) {
            png_write_row(png, indices + static_cast<size_t>(y) * static_cast<size_t>(width));
        }
    } else {
        // The pixels are 0x00RRGGBB words: in memory (little-endian) B, G, R
        // and a filler byte, which libpng swaps and strips on the way out.
        const uint32_t probe = 0x01020304u;
        const bool littleEndian = *reinterpret_cast<const uint8_t*>(&probe) == 0x04;
        if (littleEndian) {
            png_set_bgr(png);
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        } else {
            png_set_filler(png, 0, PNG_FILLER_BEFORE);
        }
        for (int y = 0; y < height; ++y) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(rows[y]));
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string CannotWrite(const std::string& path, const std::string& why) {
    return "cannot write " +
           (path == "-" ? std::string("to standard output") : options::Echoed(path.c_str())) +
           ": " + why;
}

// The line height the saver window will measure at creation: the same text
// metrics on a window of its own.
int MeasureLineHeight() {
    plat::Window probe = portable::CreateSoftwareWindow(1, 1, ScreenSaverProc);
    plat::Surface surface = plat::GetDC(probe);
    plat::TextMetric metric = {0, 0};
    plat::GetTextMetricsA(surface, &metric);
    plat::ReleaseDC(probe, surface);
    portable::DestroySoftwareWindow(probe);
    const int height = metric.tmHeight + metric.tmExternalLeading;
    return height > 0 ? height : 0;
}

// Runs the test clock on by milliseconds, dispatching each timer of window
// as it falls due, as the system's clock and message loop would.
void RunClock(plat::Window window, int milliseconds) {
    int left = milliseconds;
    for (;;) {
        const int wait = portable::MillisecondsToNextTimer(window);
        if (wait < 0 || wait > left) break;
        portable::AdvanceTestClock(wait);
        left -= wait;
        portable::DispatchDueTimers(window);
    }
    portable::AdvanceTestClock(left);
}

}  // namespace

namespace hosts {

// RenderPng - one frame of the real window procedure to a PNG.
//
// Given:
//    request  the image and the frame; the settings file and --moon or
//             --no-moon as set
//
// Returned (function value):
//             0 with the file written, or 2
//
// Returned:
//    error    when 2, a one-line message; no file is then made or changed
//             at the output path (what went to standard output, a device or
//             a FIFO stays written)
//
// Notes:
//    1. The frame: a software window of the size, WM_CREATE with the test
//       clock two seconds before the time, then the clock run up to the time
//       with the saver's timer dispatched as it falls due: the ignored first
//       tick, and the relayout tick at the time itself.
//    2. With fill the window is one whose layout gives a map exactly width
//       pixels wide, and the image is that map, read back through MapRect
//       (unscaled at 2048 x 1024), its rows stretched to the height (nearest
//       row) when the size is not 2:1.
//    3. The PNG is written as every file is (portable::OpenOutputFile): to a
//       temporary file beside the output and renamed into place, or through
//       to standard output ("-"), a device or a FIFO; paletted when the image
//       holds at most 256 colours, else RGB. The file is opened before any
//       drawing, so a path that cannot be written fails at once.
int RenderPng(const RenderRequest& request, std::string* error) {
    using namespace portable;
    if (request.width < 1 || request.height < 1 || request.width > options::MaxImageSide ||
        request.height > options::MaxImageSide) {
        *error = "the size must be from 1x1 to 16384x16384";
        return 2;
    }
    // The file first: an unwritable path fails before any drawing.
    OutputFile file;
    std::string why;
    if (!OpenOutputFile(request.output.c_str(), &file, &why)) {
        *error = CannotWrite(request.output, why);
        return 2;
    }

    SetDisplayDepth(request.colours == 1 ? 1 : request.colours == 16 ? 4 : 32);
    SetTestClock(request.unixSeconds, request.milliseconds);
    AdvanceTestClock(-LeadInMilliseconds);
    plat::PreviewMode = request.preview ? 1 : 0;
    SetFontSize(0, request.height);

    // With fill, the layout of a 2S x (S + LineHeight) window puts a map of
    // size S = width at a random place: the window is not wide, the size is
    // cut by the height, and above the map stands the reserve that
    // LineHeight asks. The map's own pixels, S columns by S / 2 rows, are the
    // image: the base map covers exactly those, the Earth picture is drawn
    // unscaled onto them at 2048 x 1024 and stretched over them (and one more
    // column and row) at other sizes.
    const int mapSize = request.width;
    int windowWidth = request.width, windowHeight = request.height;
    if (request.fill) {
        windowWidth = 2 * mapSize;
        windowHeight = mapSize + (plat::PreviewMode ? 0 : MeasureLineHeight());
    }
    plat::Window window = CreateSoftwareWindow(windowWidth, windowHeight, ScreenSaverProc);
    plat::SaverWindow = window;
    SendMessage(window, plat::WM_CREATE, 0, 0);
    if (request.haveSeed) {
        std::srand(request.seed);
    } else {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::srand(static_cast<unsigned>(now.tv_nsec ^ now.tv_sec ^ getpid()));
    }
    RunClock(window, LeadInMilliseconds);  // the ignored tick, then the relayout at the time

    const Framebuffer frame = WindowPixels(window);
    int outWidth = request.width, outHeight = request.height;
    std::vector<const uint32_t*> rows(static_cast<size_t>(outHeight));
    if (request.fill) {
        // The map's rows, stretched (nearest row) to the height asked for
        // when the size is not 2:1; its columns are taken one for one.
        const int left = MapRect.left, top = MapRect.top;
        const int mapRows = MapRect.bottom - MapRect.top > 0 ? MapRect.bottom - MapRect.top : 1;
        if (left < 0 || left + outWidth > frame.width || top < 0 || top + mapRows > frame.height) {
            outWidth = 0;  // no relayout happened: nothing sound to write
        } else {
            for (int y = 0; y < outHeight; ++y) {
                const int64_t sourceRow = top + static_cast<int64_t>(y) * mapRows / outHeight;
                rows[y] = frame.pixels + static_cast<size_t>(sourceRow) * frame.stride + left;
            }
        }
    } else {
        for (int y = 0; y < outHeight; ++y) {
            rows[y] = frame.pixels + static_cast<size_t>(y) * frame.stride;
        }
    }

    bool written = false;
    if (outWidth == 0) {
        *error = "the window procedure drew no map";
        DiscardOutputFile(&file);
    } else {
        static ColourTable table;
        std::vector<png_byte> indices;
        const bool paletted = IndexColours(rows.data(), outWidth, outHeight, &table, &indices);
        written = WritePngRows(&file, rows.data(), outWidth, outHeight,
                               paletted ? &table : nullptr, indices.data(), &why) &&
                  CommitOutputFile(&file, &why);
        if (!written) {
            DiscardOutputFile(&file);
            *error = CannotWrite(request.output, why);
        }
    }

    SendMessage(window, plat::WM_DESTROY, 0, 0);
    DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    return written ? 0 : 2;
}

// WritePng - pixels as a PNG file, written as every file is.
//
// Given:
//    path           the file (portable::OpenOutputFile's rules)
//    pixels         0x00RRGGBB, rows top first
//    width, height  the picture, pixels
//    stride         pixels from one row to the next
//
// Returned (function value):
//                   false with the reason when it cannot be written; no
//                   file is then made or changed at path
//
// Notes:
//    1. Paletted when the picture holds at most 256 colours, else RGB, as
//       render writes them.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride,
              std::string* why) {
    std::vector<const uint32_t*> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    static ColourTable table;
    std::vector<png_byte> indices;
    const bool paletted = IndexColours(rows.data(), width, height, &table, &indices);
    if (!paletted) std::vector<png_byte>().swap(indices);  // a true-colour picture's are no use
    portable::OutputFile file;
    if (!portable::OpenOutputFile(path.c_str(), &file, why)) return false;
    if (!WritePngRows(&file, rows.data(), width, height, paletted ? &table : nullptr, indices.data(), why)) {
        portable::DiscardOutputFile(&file);
        return false;
    }
    return portable::CommitOutputFile(&file, why);
}

// DefaultPicturePath - where the run without a display puts the Earth now.
//
// Returned (function value):
//    $XDG_CACHE_HOME/terralume/earth-now.png (~/.cache when the variable is
//    unset or not absolute, a relative HOME ignored), the folders made as
//    needed; or
//    terralume-now.png in the working folder when that folder cannot be had
std::string DefaultPicturePath() {
    const std::string cache = portable::UserFolder("XDG_CACHE_HOME", ".cache");
    if (!cache.empty()) {
        const std::string folder = cache + "/terralume";
        mkdir(cache.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        if (access(folder.c_str(), W_OK) == 0) return folder + "/earth-now.png";
    }
    return "terralume-now.png";
}

}  // namespace hosts
