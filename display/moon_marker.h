// moon_marker.h - the Moon icon, blackened to its phase, over the sub-lunar
// point of the map.
#ifndef TERRALUME_DISPLAY_MOON_MARKER_H
#define TERRALUME_DISPLAY_MOON_MARKER_H

#include <cstdint>

#include "platform/platform.h"

extern plat::Icon MoonIcon;         // the current shaded icon, or none
extern plat::Point MoonMarkerPos;   // window position of the icon's top-left corner
extern double LastPhaseDate;        // Julian date the icon was last made
extern double LastPositionDate;     // Julian date the position was last computed

// The icon's AND mask: 32 rows of 4 bytes, top row first, leftmost pixel in
// the most significant bit; 1 lets the screen show through.
extern const uint8_t MoonIconMask[128];

// Remakes the Moon icon when due, places it over the sub-lunar point and draws it.
void PlaceMoonMarker(plat::Window window, plat::Surface surface, const plat::Rect* map,
                     double julianDate);

// The icon's top-left corner for a map longitude and a declination.
plat::Point MoonIconCorner(const plat::Rect* map, int mapWidth, int mapHeight,
                           double mapLongitude, double declination);

// Makes a new MoonIcon from a picture, shaded for a phase.
void BuildMoonPhaseIcon(plat::Surface surface, const char* name, int size, int centreColumn,
                        int radius, int centreRow, double phase);

// Draws MoonIcon at MoonMarkerPos.
void DrawMoonIcon(plat::Surface surface);

// Tests only: back to the state at process start, destroying the icon.
void ResetMoonMarkerState();

#endif
