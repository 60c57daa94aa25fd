// vector_base_map.h - the coastline map of 16-colour and monochrome displays,
// drawn once into a cached bitmap and copied to each new place.
#ifndef TERRALUME_DISPLAY_VECTOR_BASE_MAP_H
#define TERRALUME_DISPLAY_VECTOR_BASE_MAP_H

#include "platform/platform.h"

constexpr int PolylineCapacity = 100;

extern plat::Bitmap BaseMapBitmap;                    // the cached night map, or none
extern plat::Point PolylinePoints[PolylineCapacity];  // the polyline being collected
extern int PolylineCount;                             // points held, 0..100
extern plat::Point PolylineEnd;                       // end of the last segment received
extern plat::Surface PolylineTarget;                  // where a build draws

// Clears the window and copies the cached coastline map to MapRect, building it when missing.
void DrawVectorBaseMap(plat::Window window, plat::Surface surface);

// Deletes BaseMapBitmap, if any.
void ReleaseMapBitmap();

// The decoder's sink: joins segments into polylines and draws them on PolylineTarget.
void PolylineSink(int x0, int y0, int x1, int y1);

// Tests only: forget all state without releasing it.
void ResetVectorBaseMapState();

#endif
