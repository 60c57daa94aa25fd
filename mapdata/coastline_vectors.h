// coastline_vectors.h - the coastline byte code of the resource "MapData" of
// type "MAPVECTORS", decoded into line segments scaled to a target size.
#ifndef TERRALUME_MAPDATA_COASTLINE_VECTORS_H
#define TERRALUME_MAPDATA_COASTLINE_VECTORS_H

#include "mapdata/coastline_stream.h"

// Decodes the MapData resource into segments scaled to width by height pixels.
void DecodeMapVectors(int width, int height, SegmentSink sink);

#endif
