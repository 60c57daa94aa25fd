// hosts.h - the Linux hosts of the saver window: the headless renderer, the
// X11 window (own, root or preview), the live wallpaper; and the commands
// info and --add-to-xscreensaver.
#ifndef TERRALUME_PLATFORM_LINUX_HOSTS_H
#define TERRALUME_PLATFORM_LINUX_HOSTS_H

#include <cstdint>
#include <string>

#include "display/display.h"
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
    MapOptions map;           // the drawing's options: style, Moon, centre, twilight lines
    std::string output;       // the picture's path: FILE.png or FILE.jpg; "-" for standard output
};

// One frame of the saver window, or the whole map, to a PNG or a JPEG.
int RenderImage(const RenderRequest& request, std::string* error);

// Where the run without a display puts the Earth now.
std::string DefaultPicturePath();

// Pixels (0x00RRGGBB, rows top first, stride in pixels) as a PNG file of
// the program's own: whatever is at path is replaced, never followed;
// false with the reason.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride,
              std::string* why);

// ---------------------------------------------------------------------------
// X11 (host_x11.cpp).

// The saver window on an X display until it ends, drawing with map.
int RunX11Host(const options::CommandLine& line, const MapOptions& map);

// ---------------------------------------------------------------------------
// The live wallpaper (wallpaper.cpp).

// `terralume wallpaper`: the desktop's background kept current, or the
// service turned on or off.
int RunWallpaper(const options::CommandLine& line);

// ---------------------------------------------------------------------------
// XScreenSaver's list of hacks (xscreensaver_file.cpp).

// Names this program in ~/.xscreensaver; the exit status.
int AddToXScreenSaver();

// ---------------------------------------------------------------------------
// info (info.cpp).

// Prints where the Sun and the Moon stand, as text or JSON.
int RunInfo(const options::CommandLine& line);

// One line on standard error for each entry of a list of cities that names
// no city or is malformed.
void WarnAboutCities(const std::string& list);

}  // namespace hosts

#endif
