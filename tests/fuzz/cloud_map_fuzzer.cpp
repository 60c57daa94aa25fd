// cloud_map_fuzzer.cpp - a cloud map as it comes from the network or a
// file: any bytes, checked and decoded (JPEG or PNG, grey or with alpha),
// then resampled to a small map. Either it is refused with a fault, or it
// is a map within the limits whose cover is read in full.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mapdata/cloud_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CloudMap map;
    const CloudMapFault fault = DecodeCloudMap(data, size, &map);
    if (fault != CloudMapFault::None) {
        if (map.cover != nullptr) std::abort();
        return 0;
    }
    if (map.width <= 0 || map.height <= 0 || map.width > MaxCloudMapWidth || map.height > MaxCloudMapHeight)
        std::abort();
    unsigned sum = 0;
    for (size_t i = 0; i < size_t(map.width) * size_t(map.height); ++i) sum += map.cover[i];
    map.time = 0;
    OfferCloudMap(&map);
    float fade = 0;
    const uint8_t* picture = PrepareCloudPicture(64, 32, 0, 2440587.5, &fade);
    if (picture != nullptr && fade != 1.0f) std::abort();
    ResetCloudMapState();
    return int(sum & 0);
}
