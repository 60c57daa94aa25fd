// realistic_moon.h - the Moon in realistic style: the true-colour picture,
// lit to its phase with a smooth elliptical terminator and an antialiased
// edge, its unlit part dark but letting the map show through, over the
// sub-lunar point of the realistic map, a steady share of the map's width.
#ifndef TERRALUME_DISPLAY_REALISTIC_MOON_H
#define TERRALUME_DISPLAY_REALISTIC_MOON_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

extern double RealisticMoonPhaseDate;  // Julian date the lit Moon was last made
extern plat::Point RealisticMoonCentre;  // window position of the disc's centre

// The Moon's size in pixels on a map of a width.
int RealisticMoonSize(int mapWidth);

// Places the lit Moon over the sub-lunar point and draws it, when due.
void PlaceRealisticMoon(plat::Window window, plat::Surface surface, const plat::Rect* map,
                        double julianDate);

// The disc's centre over the sub-lunar point of a map with a central meridian.
plat::Point RealisticMoonPlace(const plat::Rect* map, double julianDate, double centre);

// Draws the Moon at a size and place, lit for a phase, over the realistic map.
void DrawRealisticMoon(plat::Surface surface, int centreX, int centreY, int size, double phase);

// Draws the Moon so into a frame of three-byte pixels (red, green, blue)
// holding the realistic map.
void DrawRealisticMoonPixels(uint8_t* pixels, size_t stride, int width, int height, const plat::Rect* map,
                             int centreX, int centreY, int size, double phase);

// Frees the Moon's pictures.
void ReleaseRealisticMoon();

// Tests only: back to the state at process start, freeing everything.
void ResetRealisticMoonState();

#endif
