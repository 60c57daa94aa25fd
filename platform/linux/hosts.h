// hosts.h - the Linux hosts of the saver window: the headless renderer, the
// X11 window (own, root or preview), the live wallpaper, and the info
// command.
#ifndef TERRALUME_PLATFORM_LINUX_HOSTS_H
#define TERRALUME_PLATFORM_LINUX_HOSTS_H

#include <cstdint>
#include <string>

#include "platform/linux/options.h"

namespace hosts {

// ---------------------------------------------------------------------------
// Headless (headless.cpp).

struct RenderRequest {
    int width, height;        // the image, 1..16384 each
    int64_t unixSeconds;      // the UTC time of the frame
    int milliseconds;
    int colours;              // 256, 16 or 1
    bool haveSeed;            // srand(seed) after creation, else a seed from the clock
    unsigned seed;
    bool preview;             // PreviewMode = 1: no status line, no Moon
    bool fill;                // the map over the whole image
    std::string output;       // the PNG's path
};

// One frame of the saver window to a PNG.
int RenderPng(const RenderRequest& request, std::string* error);

// Where the run without a display puts the Earth now.
std::string DefaultPicturePath();

// Pixels (0x00RRGGBB, rows top first, stride in pixels) as the bytes of a
// PNG file, paletted where they hold at most 256 colours.
bool EncodePng(const uint32_t* pixels, int width, int height, int stride, std::string* bytes,
               std::string* error);

// ---------------------------------------------------------------------------
// X11 (host_x11.cpp).

// True when the display (empty: $DISPLAY) can be opened.
bool DisplayReachable(const std::string& display);

// The saver window on an X display until it ends.
int RunX11Host(const options::CommandLine& line);

// ---------------------------------------------------------------------------
// The live wallpaper (wallpaper.cpp).

// `terralume wallpaper`: the desktop's background kept current, or the
// service turned on or off.
int RunWallpaper(const options::CommandLine& line);

// ---------------------------------------------------------------------------
// info (info.cpp).

// Prints where the Sun and the Moon stand, as text or JSON.
int RunInfo(const options::CommandLine& line);

}  // namespace hosts

#endif
