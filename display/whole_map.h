// whole_map.h - the whole map as one picture of a given size, centre and
// fit (render --fill, the wallpapers). DrawWholeMap and ReleaseWholeMap, with
// the style and fit constants, are declared in platform/platform.h, since
// the hosts call them.
#ifndef TERRALUME_DISPLAY_WHOLE_MAP_H
#define TERRALUME_DISPLAY_WHOLE_MAP_H

#include "platform/platform.h"

// Where the map goes in a frame of width by height pixels for a fit.
void WholeMapPlace(int width, int height, int fit, plat::Rect* map);

// The realistic Moon's size on the whole map of a frame.
int WholeMapMoonSize(int width, int height, int fit);

#endif
