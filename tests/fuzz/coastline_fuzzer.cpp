// coastline_fuzzer.cpp - the coastline byte code decoder over any bytes, its
// segments joined and drawn by the vector base map's sink.
//
// Input: two 16-bit little-endian target sizes (width, height), then the
// stream as the MapData resource holds it (16-bit length, commands).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "display/vector_base_map.h"
#include "mapdata/coastline_vectors.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

namespace {

int Segments = 0;

void CountingSink(int x0, int y0, int x1, int y1) {
    ++Segments;
    PolylineSink(x0, y0, x1, y1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Map sizes as a window of up to 16384 pixels gives them.
    const int width = (data[0] | data[1] << 8) % 8193;
    const int height = (data[2] | data[3] << 8) % 4097;
    const uint8_t* stream = data + 4;
    const size_t length = size - 4;

    const int before = portable::LiveObjectCount();
    plat::Surface memory = plat::CreateCompatibleDC(nullptr);
    plat::Bitmap bitmap = plat::CreateCompatibleBitmap(nullptr, width % 97 + 1, height % 61 + 1);
    plat::Bitmap previous = plat::SelectObject(memory, bitmap);
    plat::Pen pen = plat::CreatePen(plat::PS_SOLID, 1, plat::Rgb(255, 255, 0));
    plat::Pen previousPen = plat::SelectObject(memory, pen);

    PolylineEnd = plat::Point{-1, -1};
    PolylineCount = 0;
    PolylineTarget = memory;
    Segments = 0;
    const size_t decoded = DecodeVectorStream(stream, length, width, height, CountingSink);
    if (PolylineCount > 0) plat::Polyline(PolylineTarget, PolylinePoints, PolylineCount);
    PolylineTarget = nullptr;
    // Never past the bytes given; every command makes at most two segments.
    if (decoded > length || size_t(Segments) > 2 * length) std::abort();

    plat::SelectObject(memory, previousPen);
    plat::DeleteObject(pen);
    plat::SelectObject(memory, previous);
    plat::DeleteDC(memory);
    plat::DeleteObject(bitmap);
    if (portable::LiveObjectCount() != before) std::abort();
    return 0;
}
