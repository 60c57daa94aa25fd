// display.h - what the hosts call in the display: the saver window's and the
// configuration dialog's procedures, the map's place that a host may read
// back, the drawing's options as one record, and the whole map as one
// picture (render --fill and the wallpapers).
//
// A host reaches the display through this header alone: it sends messages,
// hands the window its options when it creates it, and reads MapRect; it
// never writes display state. platform/platform.h is the other door, the
// one the display itself goes out by.
#ifndef TERRALUME_DISPLAY_DISPLAY_H
#define TERRALUME_DISPLAY_DISPLAY_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// The styles of the map. The stored setting "Style" holds their values.
enum class MapStyle : int32_t {
    Classic = 0,    // the palette picture (the coastline map below 256 colours)
    Realistic = 1,  // twilight and city lights, above 256 colours
};

// How a whole map meets a picture of another shape.
enum class MapFit : int32_t {
    Stretch = 0,  // stretched over all of it
    Contain = 1,  // as large as fits, 2:1, centred on black
    Cover = 2,    // the smallest 2:1 map covering it, centred, cropped
};

// Everything a drawing of the map can be asked for beyond its size and
// time, in one record: the saver window (handed over at its creation),
// render and both wallpapers build one and pass it. Nothing else carries an
// option to the drawing.
struct MapOptions {
    MapStyle style = MapStyle::Classic;
    MapFit fit = MapFit::Stretch;   // the whole map only; the saver's map is always 2:1
    double centreLongitude = 0;     // the map's central meridian, degrees east, -180..180
    bool showMoon = true;           // the Moon over the sub-lunar point
    bool twilightLines = false;     // realistic: thin lines at the twilights' limits
    bool showCities = false;        // the cities' dots and labels with their local times
    std::string cities;             // which: a list of names (mapdata/cities.h), empty for the default
    bool clouds = false;            // realistic: the clouds of the cloud map handed to the drawing
};

// The largest picture, either way, that the whole map is drawn at, pixels.
constexpr int MaxMapPictureSide = 16384;

// The options as the stored setting gives them: its Style, ShowMoon,
// ShowCities, Cities and Clouds, the rest at the record's defaults.
void MapOptionsFromSetting(MapOptions* options);

// The cloud map's source as the stored setting "CloudsSource" says, into
// out (size bytes); empty for the default source.
void CloudsSourceFromSetting(char* out, uint32_t size);

// ---------------------------------------------------------------------------
// The saver window.

// The saver window's procedure. WM_CREATE's lParam is the window's creation
// record (plat::CreateStruct, null taken as an empty one): its
// lpCreateParams null draws as the stored setting says, or points at the
// MapOptions this window draws with, copied at creation (the host's command
// line over the setting).
intptr_t ScreenSaverProc(plat::Window window, unsigned message, uintptr_t wParam, intptr_t lParam);

// The configuration dialog's procedure, and its class registration, which
// the host calls before it shows the dialog.
intptr_t ScreenSaverConfigureDialog(plat::Window dialog, unsigned message, uintptr_t wParam,
                                    intptr_t lParam);
int RegisterConfigureDialogClasses(plat::Instance instance);

// The map's rectangle in the saver window's client coordinates (left, top,
// right, bottom), chosen at each relayout; all 0 before the first. A host
// that shows the map alone takes its pixels from here.
extern plat::Rect MapRect;

// ---------------------------------------------------------------------------
// The whole map as one picture.

// The whole map as one picture of width by height pixels at the surface's
// origin, for a Julian date (UT), drawn with options: a file's or a
// wallpaper's. False when nothing could be drawn.
bool DrawWholeMap(plat::Surface surface, int width, int height, const MapOptions& options,
                  double julianDate);

// Frees the pictures DrawWholeMap keeps for its next call.
void ReleaseWholeMap();

// The whole map in realistic style as DrawWholeMap draws it, into memory:
// three bytes a pixel (red, green, blue), row y at pixels + y * stride,
// made a band at a time with nothing kept (a map drawn once). False, with
// nothing drawn, when the style is not realistic, the cities are shown or
// the pictures cannot be had: DrawWholeMap then serves.
bool DrawWholeMapPixels(uint8_t* pixels, size_t stride, int width, int height, const MapOptions& options,
                        double julianDate);

#endif
