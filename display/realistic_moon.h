// realistic_moon.h - the Moon in realistic style: the true-colour picture,
// lit to its phase with a smooth elliptical terminator and an antialiased
// edge, over the sub-lunar point of the realistic map.
#ifndef TERRALUME_DISPLAY_REALISTIC_MOON_H
#define TERRALUME_DISPLAY_REALISTIC_MOON_H

#include "platform/platform.h"

extern double RealisticMoonPhaseDate;  // Julian date the lit Moon was last made
extern plat::Point RealisticMoonCentre;  // window position of the disc's centre

// The Moon's size in pixels for a text line lineHeight pixels high: twice
// that, and at least 32.
int RealisticMoonSize(int lineHeight);

// Remakes the lit Moon when the Julian date has moved on more than five
// minutes since it was last made, places it over the sub-lunar point of map
// when the date has moved on more than a minute since it was last placed
// (LastPositionDate, which the relayout resets), and draws it, as the
// classic marker does; nothing with ShowMoon 0 or in a preview. Over a map
// the realistic frame did not draw, the classic marker is placed instead.
void PlaceRealisticMoon(plat::Window window, plat::Surface surface, const plat::Rect* map,
                        double julianDate);

// Draws the Moon size by size pixels, centred on (centreX, centreY) in window
// coordinates, lit for phase (0 new .. 0.5 full .. 1), over the realistic
// map last drawn and black around it. Rows above the map's top are left as
// they are: the status line stands there.
void DrawRealisticMoon(plat::Surface surface, int centreX, int centreY, int size, double phase);

// Frees the Moon's pictures.
void ReleaseRealisticMoon();

// Tests only: back to the state at process start, freeing everything.
void ResetRealisticMoonState();

#endif
