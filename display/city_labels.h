// city_labels.h - the chosen cities over the map: a dot at each place and a
// label "Name 14:05" with the local time there, placed so that no two
// labels meet and none leaves the map; drawn over either style's frame.
#ifndef TERRALUME_DISPLAY_CITY_LABELS_H
#define TERRALUME_DISPLAY_CITY_LABELS_H

#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/cities.h"
#include "platform/platform.h"

// The colours a map's labels are drawn in.
enum class LabelColours {
    Palette,    // the classic picture: white, the home city yellow, black outlines
    Coastline,  // the 16-colour coastline map: yellow with blue outlines
    Monochrome, // the system's window text colour with the window colour around it
    Linear,     // the realistic picture: near white, outlined in a dark shade
};

// One city's dot and label in window coordinates.
struct CityLabel {
    plat::Point dot = {0, 0};     // the dot's centre
    plat::Rect box = {0, 0, 0, 0};  // the label's box, right and bottom excluded
    bool placed = false;          // false: the dot alone, its label found no room
    bool home = false;
    std::string text;             // "Name 14:05"
};

// The label text's cell height on a map height pixels high: it grows with
// the map, 10 to 40 pixels.
int CityLabelHeight(int mapHeight);

// LayoutCityLabels - where the dots and labels of cities go.
//
// Given:
//    surface      where they will be drawn (its font's face is the labels')
//    map          the map's rectangle, right and bottom excluded; its left
//                 edge at longitude centre - 180
//    room         where labels may go: the map, or the part of it shown
//    centre       the central meridian, degrees east
//    unixSeconds  the instant of the local times, Unix seconds (UTC)
//    cities       the cities, the home city placed first
//    avoid        rectangles no label may cover (the Moon), avoidCount of them
//
// Returned:
//    labels       one for each city, in the order of cities
//
// Notes:
//    1. A label's box is sized for the widest time of its name, so labels
//       stay where they are from minute to minute.
//    2. Tried in turn: right of the dot, left of it, then above and below
//       on either side; the first box inside room that meets no placed
//       label, no other dot and nothing to avoid is taken.
void LayoutCityLabels(plat::Surface surface, const plat::Rect& map, const plat::Rect& room, double centre,
                      int64_t unixSeconds,
                      const std::vector<ChosenCity>& cities, const plat::Rect* avoid, int avoidCount,
                      std::vector<CityLabel>* labels);

// DrawCityLabels - the cities laid out and drawn over a map.
//
// Given:
//    surface, map, room, centre, unixSeconds, avoid, avoidCount  as LayoutCityLabels
//    list         the user's list of cities (ParseCityList's syntax)
//    colours      the map's colours
void DrawCityLabels(plat::Surface surface, const plat::Rect& map, const plat::Rect& room, double centre,
                    int64_t unixSeconds,
                    const std::string& list, LabelColours colours, const plat::Rect* avoid, int avoidCount);

// The cities a list gives with the user's home marked, read once for each
// list text and kept.
const std::vector<ChosenCity>& ChosenCitiesOf(const std::string& list);

// Unix seconds of a Julian date (UT), to the nearest second.
int64_t UnixSecondsOfJulianDate(double julianDate);

// Frees the labels' font and forgets the list read.
void ReleaseCityLabels();

#endif
