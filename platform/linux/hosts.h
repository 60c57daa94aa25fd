// hosts.h - the Linux hosts of the saver window: the headless renderer, the
// X11 window (own, root or preview), and the info command.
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

// RenderPng - one frame of the real window procedure to a PNG.
//
// Given: request   as above; the settings file and --moon/--no-moon as set
// Returned: 0 with the file written, or 2 with a one-line message in error
//           and no file made or changed at the output path. The PNG is
//           written to a temporary file beside it and renamed into place.
//
// The frame: a software window of the size, WM_CREATE with the test clock two
// seconds before the time, then the clock run up to the time with the saver's
// timer dispatched as it falls due: the ignored first tick, and the relayout
// tick at the time itself. With
// fill the window is one whose layout gives a map exactly width pixels wide,
// and the image is that map (unscaled at 2048 x 1024), its rows stretched to
// the height (nearest row) when the size is not 2:1.
int RenderPng(const RenderRequest& request, std::string* error);

// Where the run without a display puts the Earth now:
// $XDG_CACHE_HOME/terralume/earth-now.png (~/.cache when unset), or
// ./terralume-now.png when that folder cannot be made.
std::string DefaultPicturePath();

// ---------------------------------------------------------------------------
// X11 (host_x11.cpp).

// True when the display (empty: $DISPLAY) can be opened.
bool DisplayReachable(const std::string& display);

// RunX11Host - the saver window on an X display until it ends.
//
// Given: line  mode ModeDefault or ModeWindow (own window, --fullscreen),
//              ModeRoot (windowId when haveWindowId, else the root window),
//              ModeWindowId (preview in windowId); mono or colours; display
// Returned: the exit status: 0 after SIGTERM or SIGINT, when the window is
//           destroyed, or (own window) closed by input or the window
//           manager; 1 when the display cannot be opened or is lost; 2 when
//           the window to draw into does not exist.
int RunX11Host(const options::CommandLine& line);

// ---------------------------------------------------------------------------
// info (info.cpp).

// Prints the report for line.haveTime ? that time : now. Returns 0.
int RunInfo(const options::CommandLine& line);

}  // namespace hosts

#endif
