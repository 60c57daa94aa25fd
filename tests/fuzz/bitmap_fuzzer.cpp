// bitmap_fuzzer.cpp - the portable LoadBitmapA over any packed picture in
// place of the embedded "moonicon", and the Moon marker that loads it: the
// phase icon made and drawn from whatever picture comes back.
//
// Input: the packed picture (header, colour table, pixels), as the bitmap
// resource holds it; the resource is exactly the input's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/portable/embedded.h"
#include "tests/display/render_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's bytes, so that reading past the resource
    // is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const int before = portable::LiveObjectCount();
    portable::OverrideEmbedded("moonicon", plat::RT_BITMAP, bytes.data(), uint32_t(bytes.size()));

    plat::Bitmap bitmap = plat::LoadBitmapA(plat::ModuleInstance, "moonicon");
    if (bitmap != nullptr) {
        plat::BitmapObject info = {};
        if (plat::GetObjectA(bitmap, sizeof info, &info) != int(sizeof info)) std::abort();
        if (info.bmWidth <= 0 || info.bmHeight <= 0) std::abort();
        std::vector<uint8_t> pixels(size_t(info.bmWidthBytes) * size_t(info.bmHeight));
        plat::GetBitmapBits(bitmap, long(pixels.size()), pixels.data());
        plat::DeleteObject(bitmap);
    }

    // The marker: the icon made from the picture for a phase from the input,
    // and drawn near a corner of a small window, where it is clipped.
    ResetDisplayModules();
    plat::Window window = portable::CreateSoftwareWindow(37, 23, nullptr);
    plat::Surface surface = plat::GetDC(window);
    const double phase = size > 0 ? data[size - 1] / 255.0 : 0.5;
    BuildMoonPhaseIcon(surface, "moonicon", 32, 16, 14, 14, phase);
    MoonMarkerPos = plat::Point{size > 1 ? data[0] % 64 - 40 : 0, size > 1 ? data[1] % 64 - 40 : 0};
    DrawMoonIcon(surface);
    plat::ReleaseDC(window, surface);
    portable::DestroySoftwareWindow(window);
    ResetMoonMarkerState();
    portable::ClearEmbeddedOverride();
    if (portable::LiveObjectCount() != before) std::abort();
    return 0;
}
