// frame_file.cpp - a Windows test program that draws the realistic whole map
// through the Windows backend (the system's JPEG decoder, real GDI) and
// writes it to a file, for the comparison with the Linux program's render of
// the same frame.
//
//   frame_file UNIX WIDTH HEIGHT CENTRE LINES OUT.ppm
//       DrawWholeMap in realistic style without the Moon for UNIX (UTC
//       seconds), WIDTH x HEIGHT pixels, stretched, central meridian CENTRE
//       (degrees east), the twilight lines when LINES is 1; the map is drawn
//       into a 32-bit DIB section on a memory device context and written as
//       a binary PPM (P6) to OUT.ppm, a Windows path.
//
// Exit code 0 when the map was drawn and written; a failure prints one line
// "FAIL: ...".
#include "display/display.h"
#include "ephemeris/time_scales.h"
#include "platform/platform.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: frame_file UNIX WIDTH HEIGHT CENTRE LINES OUT.ppm\n");
        return 2;
    }
    const long long unixSeconds = std::atoll(argv[1]);
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const double centre = std::atof(argv[4]);
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr));

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory == nullptr || bitmap == nullptr) {
        std::printf("FAIL: no memory surface of %dx%d\n", width, height);
        return 1;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // The Julian date of the whole seconds, as the Linux render reads its time.
    const double julianDate = UnixToJulian(unixSeconds);
    MapOptions options;
    options.style = MapStyle::Realistic;
    options.centreLongitude = centre;
    options.showMoon = false;
    options.twilightLines = std::atoi(argv[5]) != 0;
    const bool drawn = DrawWholeMap(reinterpret_cast<plat::Surface>(memory), width, height, options, julianDate);
    GdiFlush();
    if (!drawn) {
        std::printf("FAIL: DrawWholeMap drew nothing\n");
        return 1;
    }
    FILE* out = std::fopen(argv[6], "wb");
    if (out == nullptr) {
        std::printf("FAIL: cannot write %s\n", argv[6]);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(size_t(width) * 3);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            row[size_t(x) * 3] = static_cast<unsigned char>(p >> 16);
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[size_t(x) * 3 + 2] = static_cast<unsigned char>(p);
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    const bool written = std::fclose(out) == 0;
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!written) std::printf("FAIL: cannot write %s\n", argv[6]);
    ReleaseWholeMap();
    return written ? 0 : 1;
}
