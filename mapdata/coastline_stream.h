// coastline_stream.h - the decoder of the coastline byte code, free of any
// platform: the saver's MapData resource and the generator's own output are
// read by the same code.
#ifndef TERRALUME_MAPDATA_COASTLINE_STREAM_H
#define TERRALUME_MAPDATA_COASTLINE_STREAM_H

#include <cstddef>
#include <cstdint>

// Receives one segment, its two ends in target pixels.
using SegmentSink = void (*)(int x0, int y0, int x1, int y1);

// The commands carried out, by kind.
struct VectorCommandCounts {
    long absoluteMoves, absoluteDraws, relativeMoves, relativeDraws;
    long singleSteps, shortSteps, doubleSteps, empty;
};

// Decodes a stream laid out as the resource is (16-bit length, then the
// commands) from size bytes. Reading never leaves those bytes: decoding ends
// at the last whole command. A grid point (X, Y) of the 2048 by 1024 grid
// becomes (X * width / 2048, Y * height / 1024), truncated. Returns the
// number of bytes decoded, the length field included; counts, when given,
// receives the commands carried out.
size_t DecodeVectorStream(const uint8_t* bytes, size_t size, int width, int height,
                          SegmentSink sink, VectorCommandCounts* counts = nullptr);

#endif
