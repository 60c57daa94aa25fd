// saver_window.cpp - the saver window's procedure: creation, the one-second
// timer, the once-a-minute relayout at a random place, a new size, erasing
// and destruction.
//
// Everything runs on the host's one message-loop thread; the state below
// lives as long as the process.
#include "display/saver_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "display/settings_dialog.h"
#include "display/status_line.h"
#include "display/vector_base_map.h"
#include "ephemeris/time_scales.h"
#include "mapdata/earth_image.h"
#include "resources/resource_ids.h"

plat::Rect MapRect = {0, 0, 0, 0};
int LineHeight = 0;
int DisplayColours = 0;
int DisplayTrueColour = 0;
MapOptions SaverOptions;
int LastMinuteDrawn = -1;
int TicksToSkip = 0;
uint16_t TimerHandle = 0;

// RandomInRange - a uniformly drawn integer from low to high inclusive.
//
// Given:
//    low, high  the bounds, high >= low
//
// Returned (function value):
//               low + r, r drawn from rand() masked to the smallest power of
//               two above high - low, and drawn again while above that span
//
// Notes:
//    1. Every call draws at least one value from the generator.
int RandomInRange(int low, int high) {
    const int span = high - low;
    int m = 1;
    while (m <= span) m = 2 * m;
    int r;
    do {
        r = std::rand() & (m - 1);
    } while (r > span);
    return low + r;
}

// RealisticStyle - whether the frames are drawn in realistic style.
//
// Returned (function value):
//    true when the window's options ask for the realistic style, the
//    display shows more than 256 colours and the drawing mode is image
//    mode; classic everywhere else (8-bit displays, 16 colours, monochrome)
bool RealisticStyle() {
    return SaverOptions.style == MapStyle::Realistic && DisplayTrueColour != 0 && DisplayColours == 256;
}

// Turns the classic map drawn at map's left and top, width by height pixels,
// to the window's central meridian: map column 0 then shows longitude
// centre - 180.
static void TurnClassicMap(plat::Surface surface, const plat::Rect* map, int width, int height) {
    const double columns = SaverOptions.centreLongitude * 0.002777777777777778 * width;
    int shift = width > 0 ? int(std::lround(columns)) % width : 0;
    if (shift < 0) shift += width;
    if (shift == 0 || height <= 0) return;
    plat::Surface memory = plat::CreateCompatibleDC(surface);
    plat::Bitmap bitmap = memory != nullptr ? plat::CreateCompatibleBitmap(surface, width, height) : nullptr;
    if (bitmap != nullptr) {
        plat::Bitmap previous = plat::SelectObject(memory, bitmap);
        plat::BitBlt(memory, 0, 0, width, height, surface, map->left, map->top, plat::SRCCOPY);
        plat::BitBlt(surface, map->left, map->top, width - shift, height, memory, shift, 0, plat::SRCCOPY);
        plat::BitBlt(surface, map->left + width - shift, map->top, shift, height, memory, 0, 0, plat::SRCCOPY);
        plat::SelectObject(memory, previous);
        plat::DeleteObject(bitmap);
    }
    if (memory != nullptr) plat::DeleteDC(memory);
}

// ReleaseDisplayResources - the cached drawing resources released, in this
// order: BaseMapBitmap (ReleaseMapBitmap), the Earth palette, the Earth
// picture, the status line's smaller font, the realistic map and pictures
// and the realistic Moon; each handle is cleared.
void ReleaseDisplayResources() {
    ReleaseMapBitmap();
    if (EarthPalette) {
        plat::DeleteObject(EarthPalette);
        EarthPalette = nullptr;
    }
    if (EarthImage) {
        plat::FreeResource(EarthImage);
        EarthImage = nullptr;
    }
    ReleaseStatusLineFont();
    ReleaseRealisticFrame();
    ReleaseRealisticMoon();
}

// ChooseMapRect - a new random MapRect within the window's client area.
//
// Given:
//    window  the saver window
//
// Returned (function value):
//            false, with MapRect and the generator untouched, when the client
//            area is below the layout limit (no pixel wide, or no higher than
//            the line reserved above the map): every span of the layout would
//            be negative there; true otherwise
//
// Notes:
//    1. The map is a quarter of the width wide on a client area more than
//       twice as wide as high, else half of it, cut to the height left below
//       the reserved line; half as high as wide.
//    2. The random values are drawn in the order x, the half (wide areas
//       only), y.
bool ChooseMapRect(plat::Window window) {
    plat::Rect client = {0, 0, 0, 0};
    plat::GetClientRect(window, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int reserve = plat::PreviewMode ? 0 : LineHeight;
    if (w < 1 || h <= reserve) return false;

    const bool wide = w > 2 * h;
    int size = wide ? w / 4 : w / 2;
    if (size >= h - reserve) size = h - reserve;
    const int half = size / 2;

    int x = RandomInRange(0, (wide ? w / 2 : w) - size - 1);
    if (wide && (std::rand() & 0x400)) x = x + w / 2;
    const int y = RandomInRange(0, h - (half + reserve) - 1);

    MapRect.left = client.left + x;
    MapRect.top = client.top + y + reserve;
    MapRect.right = client.left + x + size;
    MapRect.bottom = client.top + y + reserve + half;
    return true;
}

// UpdateDisplay - the work of one timer tick.
//
// Given:
//    window   the saver window
//    surface  its device context
//
// Notes:
//    1. Within the local minute last drawn only the status line is drawn
//       again, at the current MapRect, and no random value is drawn.
//    2. At a new minute: a new MapRect, the base map (the coastline map in
//       vector mode, the Earth picture in image mode), day and night with
//       the status line, the Moon when the window's options show it (the
//       setting ShowMoon unless its creator said otherwise), and the cursor
//       shown and hidden once.
//    3. A client area too small for a map leaves everything as it was: the
//       minute is not taken as drawn, so a usable size relays out at once.
//    4. Image mode without a usable Earth picture gives way to vector mode
//       for the rest of the process.
//    5. In realistic style (RealisticStyle) there is no base map: the
//       realistic frame and the lit Moon take the places of the classic
//       frame and its marker. A classic map is turned to the options'
//       central meridian.
void UpdateDisplay(plat::Window window, plat::Surface surface) {
    std::tm now = {};
    CaptureClock(&now, 1);
    if (now.tm_min == LastMinuteDrawn) {
        DrawStatusLine(surface, &now, &MapRect);
        return;
    }
    if (!ChooseMapRect(window)) return;
    LastMinuteDrawn = now.tm_min;
    LastPositionDate = -10000000000.0;

    if (RealisticStyle()) {
        DrawRealisticFrame(window, &MapRect, surface);
        if (SaverOptions.showMoon) PlaceRealisticMoon(window, surface, &MapRect, FrameJulianDate);
        plat::ShowCursor(1);
        plat::ShowCursor(0);
        return;
    }
    if (BaseMapBitmap || DisplayColours == 1 || DisplayColours == 16) {
        DrawVectorBaseMap(window, surface);
    } else {
        LoadEarthImage();
        if (!EarthImage) {
            // No usable Earth picture: the coastline map serves instead, for
            // the rest of the process.
            DisplayColours = 16;
            DrawVectorBaseMap(window, surface);
        }
    }
    DrawEarthFrame(window, &MapRect, surface);
    if (SaverOptions.centreLongitude != 0) {
        // The picture covers both edges of MapRect, the coastline map one
        // column and one row fewer.
        const bool picture = EarthImage != nullptr && DisplayColours == 256;
        TurnClassicMap(surface, &MapRect, picture ? MapWidth : MapWidth - 1, picture ? MapHeight : MapHeight - 1);
    }
    if (SaverOptions.showMoon) PlaceMoonMarker(window, surface, &MapRect, FrameJulianDate);
    plat::ShowCursor(1);
    plat::ShowCursor(0);
}

// The options a creation record hands over, or null: WM_CREATE's lParam.
static const MapOptions* CreatorsOptions(intptr_t lParam) {
    const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
    return create != nullptr ? static_cast<const MapOptions*>(create->lpCreateParams) : nullptr;
}

// The window creation steps, in their order; given, the creator's options.
static void CreateSaverWindow(plat::Window window, const MapOptions* given) {
    plat::Surface surface = plat::GetDC(window);
    plat::TextMetric metric = {0, 0};
    plat::GetTextMetricsA(surface, &metric);
    LineHeight = metric.tmHeight + metric.tmExternalLeading;
    LoadSaverStrings();
    if (DisplayColours == 0) {
        const int p = plat::GetDeviceCaps(surface, plat::PLANES) *
                      plat::GetDeviceCaps(surface, plat::BITSPIXEL);
        DisplayColours = p == 1 ? 1 : p < 8 ? 16 : 256;
    }
    // More than 256 colours: what the realistic style needs.
    DisplayTrueColour = plat::GetDeviceCaps(surface, plat::PLANES) *
                                plat::GetDeviceCaps(surface, plat::BITSPIXEL) > 8
                            ? 1
                            : 0;
    ReadSettings();
    if (given != nullptr) {
        SaverOptions = *given;
        SaverOptions.centreLongitude = std::isnan(given->centreLongitude)
                                           ? 0.0
                                           : std::clamp(given->centreLongitude, -180.0, 180.0);
    } else {
        SaverOptions = MapOptions{};
        SaverOptions.style = Style;
        SaverOptions.showMoon = ShowMoon != 0;
    }
    ReadTimeZoneNames();
    ReadLocaleSettings();
    TimerHandle = static_cast<uint16_t>(
        plat::SetTimer(window, SaverTimerId, SaverTimerInterval, nullptr));
    plat::ReleaseDC(window, surface);
    std::srand(plat::GetTickCount() & 0xffff);
    TicksToSkip = 1;
}

static void TimerTick(plat::Window window) {
    plat::Surface surface = plat::GetDC(window);
    if (TicksToSkip != 0) {
        TicksToSkip = TicksToSkip - 1;
    } else {
        UpdateDisplay(window, surface);
    }
    plat::ReleaseDC(window, surface);
}

// ScreenSaverProc - the saver window's procedure.
//
// Given:
//    window          the saver window
//    message         the message, with its wParam and lParam
//
// Returned (function value):
//                    1 for WM_ERASEBKGND; for every other message the result
//                    of HostDefaultProc, called after the handling below
//
// Notes:
//    1. The messages handled:
//         WM_CREATE      line height, string 1007, the colour class (decided
//                        once per process) and whether the display shows
//                        more than 256 colours, the settings and with them
//                        the window's options (the creator's, when lParam's
//                        record hands some over), the zone names and the
//                        regional settings; timer 200 at 1000 ms; the
//                        generator seeded; the first tick to be ignored
//         WM_TIMER       one tick: ignored while ticks are to be skipped,
//                        else UpdateDisplay
//         WM_SIZE        a new client area: the cached base map, the
//                        realistic map and pictures and the realistic Moon
//                        released (made for the old size) and a relayout at
//                        the next tick, whatever the minute; the Earth
//                        picture and its palette stay loaded
//         WM_ERASEBKGND  the client area filled with the stock black brush on
//                        the device context in wParam
//         WM_DESTROY     the timer killed, when it runs, and the drawing
//                        resources released
intptr_t ScreenSaverProc(plat::Window window, unsigned message, uintptr_t wParam,
                         intptr_t lParam) {
    switch (message) {
    case plat::WM_CREATE:
        CreateSaverWindow(window, CreatorsOptions(lParam));
        break;
    case plat::WM_TIMER:
        TimerTick(window);
        break;
    case plat::WM_SIZE:
        // The base map and the realistic pictures were made for the old size.
        ReleaseMapBitmap();
        ReleaseRealisticFrame();
        ReleaseRealisticMoon();
        LastMinuteDrawn = -1;
        break;
    case plat::WM_ERASEBKGND: {
        plat::Rect client = {0, 0, 0, 0};
        plat::GetClientRect(window, &client);
        plat::FillRect(reinterpret_cast<plat::Surface>(wParam), &client,
                       plat::GetStockObject(plat::BLACK_BRUSH));
        return 1;
    }
    case plat::WM_DESTROY:
        if (TimerHandle != 0) {
            plat::KillTimer(window, SaverTimerId);
            TimerHandle = 0;
        }
        ReleaseDisplayResources();
        break;
    default:
        break;
    }
    return plat::HostDefaultProc(window, message, wParam, lParam);
}

// ResetSaverWindowState - tests only: the module state as at process start.
void ResetSaverWindowState() {
    MapRect = {0, 0, 0, 0};
    LineHeight = 0;
    DisplayColours = 0;
    DisplayTrueColour = 0;
    SaverOptions = MapOptions{};
    LastMinuteDrawn = -1;
    TicksToSkip = 0;
    TimerHandle = 0;
}
