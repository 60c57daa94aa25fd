// day_night_frame.h - day and night on the map at every relayout: the Sun's
// place, the illumination table, the picture or the inverted spans, and the
// status line.
#ifndef TERRALUME_DISPLAY_DAY_NIGHT_FRAME_H
#define TERRALUME_DISPLAY_DAY_NIGHT_FRAME_H

#include "mapdata/illumination.h"
#include "platform/platform.h"

extern int MapWidth;            // right - left + 1 of the last frame's map
extern int MapHeight;           // bottom - top + 1 of the last frame's map
extern double FrameJulianDate;  // Julian date (UTC) of the last frame
extern int StripCount;          // strips of the stretched picture; doubles on failure

// Draws day and night and the status line for the current UTC time at map.
void DrawEarthFrame(plat::Window window, const plat::Rect* map, plat::Surface surface);

// Shows day and night on the map for an illumination table.
void DrawIllumination(const IlluminationEntry* table, plat::Surface surface, const plat::Rect* map,
                      int subSolarColumn, int mapWidth, int mapHeight);

// Sets bit 7 of the Earth picture's pixels for an illumination table.
plat::BitmapInfoHeader* MarkDayPixels(const IlluminationEntry* table, int subSolarColumn);

// Where the pixels of a picture with a colour table start.
uint8_t* EarthPicturePixels(plat::BitmapInfoHeader* header);

// The sub-solar column of a map width pixels wide.
int SubSolarColumn(double rightAscension, double siderealTime, int width, double* mapLongitude);

// Inverts a span of one map row, wrapping at the map's right edge.
void InvertRowSpan(plat::Surface surface, const plat::Rect* map, int row, int column, int count);

// Tests only: back to the state at process start, releasing the frame table.
void ResetDayNightFrameState();

#endif
