// whole_map.h - the whole map as one picture of a given size, centre and
// fit (render --fill, the wallpapers). DrawWholeMap and ReleaseWholeMap are
// declared in display/display.h, since the hosts call them.
#ifndef TERRALUME_DISPLAY_WHOLE_MAP_H
#define TERRALUME_DISPLAY_WHOLE_MAP_H

#include "display/display.h"

// Where the map goes in a frame of width by height pixels for a fit.
void WholeMapPlace(int width, int height, MapFit fit, plat::Rect* map);

// The realistic Moon's size on the whole map of a frame.
int WholeMapMoonSize(int width, int height, MapFit fit);

#endif
