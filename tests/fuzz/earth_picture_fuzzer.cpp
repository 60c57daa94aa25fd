// earth_picture_fuzzer.cpp - the saver's first relayout in image mode with a
// damaged Earth picture: header fields, colour counts, bit counts and the
// resource's length come from the input, the rest of the bytes are the real
// picture's.
//
// Input: a 32-bit little-endian resource length (taken modulo the real
// picture's size plus 4 KB, so short and long resources both occur), then
// bytes that replace the picture's first ones (header, colour table, pixels).
// The saver must either keep the picture (only when it is usable) or give way
// to the coastline map, and release everything it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/portable/embedded.h"
#include "tests/display/render_helpers.h"

namespace {

std::vector<uint8_t> Pristine;  // the embedded picture, and 4 KB of zeros
std::vector<uint8_t> Work;      // what the saver is given
size_t Dirty = 0;               // bytes of Work that differ from Pristine

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (Pristine.empty()) {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        if (!portable::FindEmbedded("earth", plat::RT_BITMAP, &bytes, &length)) std::abort();
        Pristine.assign(bytes, bytes + length);
        Pristine.resize(Pristine.size() + 4096, 0);
        Work = Pristine;
    }
    if (size < 4) return 0;
    std::memcpy(Work.data(), Pristine.data(), Dirty);
    const uint32_t asked = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24;
    const uint32_t length = asked % uint32_t(Pristine.size() + 1);
    Dirty = std::min(size - 4, Work.size());
    std::memcpy(Work.data(), data + 4, Dirty);

    const int before = portable::LiveObjectCount();
    portable::OverrideEmbedded("earth", plat::RT_BITMAP, Work.data(), length);
    plat::Window window = render::StartSaver(61, 47, 1150891200, 256);  // 2006-06-21 12:00 UTC
    const bool kept = EarthImage != nullptr;
    if (kept != IsUsableEarthPicture(Work.data(), length)) std::abort();
    if (!kept && DisplayColours != 16) std::abort();  // the coastline map instead
    if (LastMinuteDrawn < 0) std::abort();
    render::StopSaver(window);
    portable::ClearEmbeddedOverride();
    if (portable::LiveObjectCount() != before) std::abort();
    return 0;
}
