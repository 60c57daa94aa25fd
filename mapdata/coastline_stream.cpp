// coastline_stream.cpp - the coastline byte code decoder. It knows nothing of
// the platform: the saver reads its MapData resource through it
// (coastline_vectors.cpp), and tools/make_mapdata checks the stream it writes
// with the same code.
//
// The stream is a sequence of pen commands on a 2048 by 1024 grid (X east
// from longitude -180, Y south from the North Pole). Each command is chosen by
// the two top bits of its first byte:
//   00 iii jjj  two unit steps (directions iii then jjj), a segment each
//   01 xxx yyy  short step by (xxx - 4, yyy - 4), one segment
//   10 iii ---  one unit step iii, one segment
//   C0 XX XX YY YY  absolute move (unsigned 16-bit, big-endian), no segment
//   C1 XX XX YY YY  absolute draw, one segment
//   C2 dx dy    relative draw by (dx - 128, dy - 128), one segment
//   C3 dx dy    relative move, no segment
//   C4-FF       nothing
//
// Reading is bounded by the smaller of the length field and the bytes at
// hand: a command whose operands would run past that end is not carried out,
// and decoding stops there.
#include "mapdata/coastline_stream.h"

namespace {

// Unit steps, indexed by a 3-bit direction; a positive dy is one unit south.
constexpr int StepX[8] = {-1, 0, +1, -1, +1, -1, 0, +1};
constexpr int StepY[8] = {-1, -1, -1, 0, 0, +1, +1, +1};

// The pen start, far off the grid; every stream begins with an absolute move.
constexpr int32_t PenStart = -32700;

// Commands of the 0xC0 group and their lengths in bytes.
constexpr uint8_t AbsoluteMove = 0xC0;
constexpr uint8_t AbsoluteDraw = 0xC1;
constexpr uint8_t RelativeDraw = 0xC2;
constexpr uint8_t RelativeMove = 0xC3;

size_t CommandLength(uint8_t b) {
    if (b == AbsoluteMove || b == AbsoluteDraw) return 5;
    if (b == RelativeDraw || b == RelativeMove) return 3;
    return 1;
}

struct Decoder {
    int32_t x, y;          // pen position in grid units
    int width, height;     // target size in pixels
    SegmentSink sink;
};

// The counter of a command's kind, or null for none kept.
long* Counter(VectorCommandCounts* counts, uint8_t b) {
    if (counts == nullptr) return nullptr;
    switch (b >> 6) {
    case 0: return &counts->doubleSteps;
    case 1: return &counts->shortSteps;
    case 2: return &counts->singleSteps;
    default: break;
    }
    switch (b) {
    case AbsoluteMove: return &counts->absoluteMoves;
    case AbsoluteDraw: return &counts->absoluteDraws;
    case RelativeDraw: return &counts->relativeDraws;
    case RelativeMove: return &counts->relativeMoves;
    default: return &counts->empty;
    }
}

// Grid to target pixels: the product before the division, truncated toward
// zero. The product is formed in 64 bits so that a pen driven far off the grid
// by a damaged stream cannot overflow; on the grid it equals the 32-bit one.
int ScaleX(const Decoder& d, int32_t x) { return int(int64_t(x) * d.width / 2048); }
int ScaleY(const Decoder& d, int32_t y) { return int(int64_t(y) * d.height / 1024); }

// Moves the pen to (x, y), emitting the segment from the old position.
void DrawTo(Decoder& d, int32_t x, int32_t y) {
    int x0 = ScaleX(d, d.x), y0 = ScaleY(d, d.y);
    d.x = x;
    d.y = y;
    d.sink(x0, y0, ScaleX(d, d.x), ScaleY(d, d.y));
}

void Step(Decoder& d, int direction) { DrawTo(d, d.x + StepX[direction], d.y + StepY[direction]); }

}  // namespace

// DecodeVectorStream - a coastline byte code stream as line segments.
//
// Given:
//    bytes, size    the stream as the resource holds it: a 16-bit
//                   big-endian length, then the commands; size bytes at hand
//    width, height  the target, pixels
//    sink           receives every segment, in stream order
//
// Returned (function value):
//                   the bytes decoded, the length field included
//
// Returned:
//    counts         when given, the commands carried out, by kind
//
// Notes:
//    1. A grid point (X, Y) becomes (X width / 2048, Y height / 1024), the
//       product formed in 64 bits and cut toward zero.
//    2. Reading never leaves the bytes at hand nor passes the length field:
//       a command whose operands would run past the end is not carried out,
//       and decoding ends there.
size_t DecodeVectorStream(const uint8_t* bytes, size_t size, int width, int height,
                          SegmentSink sink, VectorCommandCounts* counts) {
    if (counts != nullptr) *counts = VectorCommandCounts{};
    if (bytes == nullptr || size < 2) return 0;
    size_t length = size_t(bytes[0]) * 256 + bytes[1];
    size_t end = 2 + length < size ? 2 + length : size;

    Decoder d{PenStart, PenStart, width, height, sink};
    size_t p = 2;
    while (p < end) {
        uint8_t b = bytes[p];
        size_t n = CommandLength(b);
        if (n > end - p) break;  // operands past the end: stop at the last whole command
        if (long* counter = Counter(counts, b)) ++*counter;
        const uint8_t* op = bytes + p + 1;
        switch (b >> 6) {
        case 0:
            Step(d, (b >> 3) & 7);
            Step(d, b & 7);
            break;
        case 1:
            DrawTo(d, d.x + ((b >> 3) & 7) - 4, d.y + (b & 7) - 4);
            break;
        case 2:
            Step(d, (b >> 3) & 7);
            break;
        default:
            if (b == AbsoluteMove || b == AbsoluteDraw) {
                int32_t x = int32_t(op[0]) * 256 + op[1];
                int32_t y = int32_t(op[2]) * 256 + op[3];
                if (b == AbsoluteDraw) {
                    DrawTo(d, x, y);
                } else {
                    d.x = x;
                    d.y = y;
                }
            } else if (b == RelativeDraw) {
                DrawTo(d, d.x + op[0] - 128, d.y + op[1] - 128);
            } else if (b == RelativeMove) {
                d.x += op[0] - 128;
                d.y += op[1] - 128;
            }
            break;  // 0xC4-0xFF: nothing
        }
        p += n;
    }
    return p;
}
