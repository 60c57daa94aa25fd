// coastline_vectors.h - the coastline byte code (resource "MapData" of type
// "MAPVECTORS") decoded into line segments scaled to a target size.
#ifndef TERRALUME_MAPDATA_COASTLINE_VECTORS_H
#define TERRALUME_MAPDATA_COASTLINE_VECTORS_H

#include <cstddef>
#include <cstdint>

// Receives one segment, its two ends in target pixels.
using SegmentSink = void (*)(int x0, int y0, int x1, int y1);

// Decodes the MapData resource for a target of width by height pixels and
// hands every segment to sink, in stream order. A grid point (X, Y) of the
// 2048 by 1024 grid becomes (X * width / 2048, Y * height / 1024), truncated.
// A missing resource decodes nothing.
void DecodeMapVectors(int width, int height, SegmentSink sink);

// Decodes a stream laid out as the resource is (16-bit length, then the
// commands) from size bytes. Reading never leaves those bytes: decoding ends
// at the last whole command. Returns the number of bytes decoded, the length
// field included.
size_t DecodeVectorStream(const uint8_t* bytes, size_t size, int width, int height,
                          SegmentSink sink);

#endif
