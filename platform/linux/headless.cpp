// headless.cpp - the saver window on a software window of its own, or the
// whole map alone, written to a PNG or a JPEG: `terralume render`, and the
// picture the program makes when it has no display.
#include "platform/linux/hosts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/display.h"
#include "ephemeris/time_scales.h"
#include "platform/linux/image_files.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

namespace {

// The saver window draws its first map at the second tick of its one-second
// timer (the first tick is ignored). The window is made this long before the
// frame's time, and the clock then runs up to that time.
constexpr int LeadInMilliseconds = 2000;

std::string CannotWrite(const std::string& path, const std::string& why) {
    return "cannot write " +
           (path == "-" ? std::string("to standard output") : options::Echoed(path.c_str())) +
           ": " + why;
}

// The bytes of a picture into the output file; errno says why a write failed.
bool WriteToOutput(void* context, const void* data, size_t size) {
    auto* file = static_cast<portable::OutputFile*>(context);
    if (portable::WriteOutputFile(file, data, size)) return true;
    errno = file->error;
    return false;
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

// The window procedure's frame at the request's time, on a software window
// made for it: the window, and in rows the image's rows (outWidth 0 when no
// map was drawn to take them from).
plat::Window DrawSaverFrame(const hosts::RenderRequest& request, std::vector<const uint32_t*>* rows,
                            int* outWidth) {
    using namespace portable;
    AdvanceTestClock(-LeadInMilliseconds);
    // With fill, the layout of a 2S x (S + LineHeight) window puts a map of
    // size S = width at a random place: the window is not wide, the size is
    // cut by the height, and above the map stands the reserve that
    // LineHeight asks. The map's own pixels, S columns by S / 2 rows, are the
    // image: the base map covers exactly those.
    const int mapSize = request.width;
    int windowWidth = request.width, windowHeight = request.height;
    if (request.fill) {
        windowWidth = 2 * mapSize;
        windowHeight = mapSize + (plat::PreviewMode ? 0 : MeasureLineHeight());
    }
    plat::Window window = CreateSoftwareWindow(windowWidth, windowHeight, ScreenSaverProc);
    if (window == nullptr || WindowPixels(window).pixels == nullptr) {
        *outWidth = 0;
        return window;
    }
    plat::SaverWindow = window;
    plat::CreateStruct create{};
    create.lpCreateParams = const_cast<MapOptions*>(&request.map);
    SendMessage(window, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
    if (request.haveSeed) {
        std::srand(request.seed);
    } else {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::srand(static_cast<unsigned>(now.tv_nsec ^ now.tv_sec ^ getpid()));
    }
    RunClock(window, LeadInMilliseconds);  // the ignored tick, then the relayout at the time

    const Framebuffer frame = WindowPixels(window);
    *outWidth = request.width;
    const int outHeight = request.height;
    if (request.fill) {
        // The map's rows, stretched (nearest row) to the height asked for
        // when the size is not 2:1; its columns are taken one for one.
        const int left = MapRect.left, top = MapRect.top;
        const int mapRows = MapRect.bottom - MapRect.top > 0 ? MapRect.bottom - MapRect.top : 1;
        if (left < 0 || left + *outWidth > frame.width || top < 0 || top + mapRows > frame.height) {
            *outWidth = 0;  // no relayout happened: nothing sound to write
        } else {
            for (int y = 0; y < outHeight; ++y) {
                const int64_t sourceRow = top + static_cast<int64_t>(y) * mapRows / outHeight;
                (*rows)[y] = frame.pixels + static_cast<size_t>(sourceRow) * frame.stride + left;
            }
        }
    } else {
        for (int y = 0; y < outHeight; ++y) {
            (*rows)[y] = frame.pixels + static_cast<size_t>(y) * frame.stride;
        }
    }
    return window;
}

// The whole map alone (DrawWholeMap) on a software window of the image's
// size: the window, and the image's rows (outWidth 0 when nothing was drawn).
plat::Window DrawMapAlone(const hosts::RenderRequest& request, std::vector<const uint32_t*>* rows,
                          int* outWidth) {
    using namespace portable;
    plat::Window window = CreateSoftwareWindow(request.width, request.height, ScreenSaverProc);
    if (window == nullptr || WindowPixels(window).pixels == nullptr) {
        *outWidth = 0;
        return window;
    }
    plat::Surface surface = plat::GetDC(window);
    // The Julian date of the clock's whole seconds, as the saver reads it.
    const double julianDate = UnixToJulian(request.unixSeconds);
    MapOptions map = request.map;
    map.fit = MapFit::Stretch;
    if (request.preview) map.showMoon = false;
    const bool drawn = DrawWholeMap(surface, request.width, request.height, map, julianDate);
    plat::ReleaseDC(window, surface);
    const Framebuffer frame = WindowPixels(window);
    *outWidth = drawn ? request.width : 0;
    for (int y = 0; y < request.height; ++y) {
        (*rows)[y] = frame.pixels + static_cast<size_t>(y) * frame.stride;
    }
    return window;
}

// The whole map alone in realistic style, drawn straight into memory three
// bytes a pixel (DrawWholeMapPixels), which holds no copy of it: the
// pixels (plat::VirtualFree frees them) and the image's rows; null when it
// does not draw it (another style, no pictures) and the window serves.
uint8_t* DrawPixelsAlone(const hosts::RenderRequest& request, std::vector<const uint8_t*>* rows) {
    const size_t stride = 3 * static_cast<size_t>(request.width);
    auto* pixels = static_cast<uint8_t*>(plat::VirtualAlloc(nullptr, stride * static_cast<size_t>(request.height),
                                                            plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE));
    if (pixels == nullptr) return nullptr;
    // The Julian date of the clock's whole seconds, as the saver reads it.
    const double julianDate = UnixToJulian(request.unixSeconds);
    MapOptions map = request.map;
    map.fit = MapFit::Stretch;
    if (request.preview) map.showMoon = false;
    if (!DrawWholeMapPixels(pixels, stride, request.width, request.height, map, julianDate)) {
        plat::VirtualFree(pixels, 0, plat::MEM_RELEASE);
        return nullptr;
    }
    for (int y = 0; y < request.height; ++y) (*rows)[y] = pixels + static_cast<size_t>(y) * stride;
    return pixels;
}

}  // namespace

namespace hosts {

// RenderImage - one frame, or the whole map, to a PNG or a JPEG.
//
// Given:
//    request  the image and the frame, with the drawing's options
//
// Returned (function value):
//             0 with the file written; 1 when the memory for the picture
//             (its window, or the writer's) is refused; 2 otherwise
//
// Returned:
//    error    when 2, a one-line message; no file is then made or changed
//             at the output path (what went to standard output, a device or
//             a FIFO stays written)
//
// Notes:
//    1. The output's name chooses the format: .png a PNG, .jpg or .jpeg a
//       JPEG of quality 90; standard output ("-"), a device or a FIFO of
//       another name a PNG; any other name is refused.
//    2. The frame: a software window of the size, WM_CREATE with the test
//       clock two seconds before the time, then the clock run up to the time
//       with the saver's timer dispatched as it falls due: the ignored first
//       tick, and the relayout tick at the time itself.
//    3. With fill and 256 colours the image is the whole map alone, drawn
//       by DrawWholeMap at the image's size, stretched, without a status
//       line and without loading a font; in realistic style it is drawn
//       straight into memory by DrawWholeMapPixels instead, the same pixels
//       with no copy of the map kept beside them. With fill and the coastline map the
//       window is one whose layout gives a map exactly width pixels wide,
//       and the image is that map, read back through MapRect, its rows
//       stretched to the height (nearest row) when the size is not 2:1.
//    4. The file is written as every file is (portable::OpenOutputFile): to
//       a temporary file beside the output and renamed into place, or
//       through to standard output, a device or a FIFO. It is opened before
//       any drawing, so a path that cannot be written fails at once. A PNG is
//       paletted when the image holds at most 256 colours, else RGB.
int RenderImage(const RenderRequest& request, std::string* error) {
    using namespace portable;
    if (request.width < 1 || request.height < 1 || request.width > options::MaxImageSide ||
        request.height > options::MaxImageSide) {
        *error = "the size must be from 1x1 to 16384x16384";
        return 2;
    }
    // The file first: a name of no picture format or an unwritable path
    // fails before any drawing. What has no name to go by, standard output
    // ("-") or a device or FIFO, takes a PNG unless the name says JPEG.
    image_files::Format format = image_files::FormatOfName(request.output);
    struct stat info;
    const bool exists = stat(request.output.c_str(), &info) == 0;
    const bool folder = exists && S_ISDIR(info.st_mode);
    if (format == image_files::FormatNone &&
        (request.output == "-" || (exists && !folder && !S_ISREG(info.st_mode)))) {
        format = image_files::FormatPng;
    }
    if (format == image_files::FormatNone && !folder) {
        *error = options::Echoed(request.output.c_str()) +
                 ": the name must end in .png (a PNG), .jpg or .jpeg (a JPEG)";
        return 2;
    }
    OutputFile file;
    std::string why;
    if (!OpenOutputFile(request.output.c_str(), &file, &why)) {
        *error = CannotWrite(request.output, why);
        return 2;
    }

    SetDisplayDepth(request.colours == 1 ? 1 : request.colours == 16 ? 4 : 32);
    SetTestClock(request.unixSeconds, request.milliseconds);
    plat::PreviewMode = request.preview ? 1 : 0;
    SetFontSize(0, request.height);

    std::vector<const uint32_t*> rows(static_cast<size_t>(request.height));
    std::vector<const uint8_t*> rgbRows;
    int outWidth = 0;
    const bool alone = request.fill && request.colours == 256;
    uint8_t* rgb = nullptr;
    if (alone) {
        rgbRows.resize(static_cast<size_t>(request.height));
        rgb = DrawPixelsAlone(request, &rgbRows);
        if (rgb != nullptr) outWidth = request.width;
    }
    plat::Window window = rgb != nullptr ? nullptr
                          : alone        ? DrawMapAlone(request, &rows, &outWidth)
                                         : DrawSaverFrame(request, &rows, &outWidth);
    // No window, or no pixels for it: the memory for the picture was refused.
    const bool noRoom = rgb == nullptr && (window == nullptr || WindowPixels(window).pixels == nullptr);

    bool written = false, outOfMemory = false;
    if (noRoom) {
        *error = "out of memory for a " + std::to_string(request.width) + "x" + std::to_string(request.height) +
                 " picture";
        outOfMemory = true;
        DiscardOutputFile(&file);
    } else if (outWidth == 0) {
        *error = "the window procedure drew no map";
        DiscardOutputFile(&file);
    } else {
        const image_files::Sink sink = {&file, WriteToOutput};
        const int height = request.height;
        if (format == image_files::FormatJpeg) {
            written = rgb != nullptr ? image_files::WriteJpeg(sink, rgbRows.data(), outWidth, height,
                                                              image_files::JpegQuality, &why)
                                     : image_files::WriteJpeg(sink, rows.data(), outWidth, height,
                                                              image_files::JpegQuality, &why);
        } else {
            written = rgb != nullptr ? image_files::WritePng(sink, rgbRows.data(), outWidth, height, &why)
                                     : image_files::WritePng(sink, rows.data(), outWidth, height, &why);
        }
        written = written && CommitOutputFile(&file, &why);
        if (!written) {
            DiscardOutputFile(&file);
            *error = CannotWrite(request.output, why);
            // libjpeg's words for it, or the PNG writer's.
            outOfMemory = why == "out of memory" || why.compare(0, 19, "Insufficient memory") == 0;
        }
    }

    if (alone) {
        ReleaseWholeMap();
    } else if (window != nullptr && !noRoom) {
        SendMessage(window, plat::WM_DESTROY, 0, 0);
    }
    plat::SaverWindow = nullptr;
    if (window != nullptr) DestroySoftwareWindow(window);
    if (rgb != nullptr) plat::VirtualFree(rgb, 0, plat::MEM_RELEASE);
    return written ? 0 : outOfMemory ? 1 : 2;
}

// WritePng - pixels as a PNG file of the program's own (the wallpaper's).
//
// Given:
//    path           the file (portable::OpenOwnOutputFile's rules: a link
//                   or anything else there is replaced, never written into)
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
    portable::OutputFile file;
    if (!portable::OpenOwnOutputFile(path.c_str(), &file, why)) return false;
    const image_files::Sink sink = {&file, WriteToOutput};
    if (!image_files::WritePng(sink, rows.data(), width, height, why) || !portable::CommitOutputFile(&file, why)) {
        portable::DiscardOutputFile(&file);
        return false;
    }
    return true;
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
        if (portable::MakeFolders(folder) && access(folder.c_str(), W_OK) == 0) return folder + "/earth-now.png";
    }
    return "terralume-now.png";
}

}  // namespace hosts
