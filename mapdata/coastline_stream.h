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

// Decodes a coastline byte code stream into segments scaled to width by height pixels.
size_t DecodeVectorStream(const uint8_t* bytes, size_t size, int width, int height,
                          SegmentSink sink, VectorCommandCounts* counts = nullptr);

#endif
