// coastline_vectors.cpp - the coastline map's resource, "MapData" of type
// "MAPVECTORS", read through the stream decoder.
#include "mapdata/coastline_vectors.h"

#include "platform/platform.h"

// DecodeMapVectors - the coastline resource as line segments.
//
// Given:
//    width, height  the target, pixels
//    sink           receives every segment, in stream order
//
// Notes:
//    1. The resource is "MapData" of type "MAPVECTORS", loaded through
//       ModuleInstance and freed again; a missing one decodes nothing.
void DecodeMapVectors(int width, int height, SegmentSink sink) {
    plat::ResourceInfo info = plat::FindResourceA(plat::ModuleInstance, "MapData", "MAPVECTORS");
    if (info == nullptr) return;
    uint32_t size = plat::SizeofResource(plat::ModuleInstance, info);
    plat::ResourceData data = plat::LoadResource(plat::ModuleInstance, info);
    if (data == nullptr) return;
    const void* bytes = plat::LockResource(data);
    if (bytes != nullptr) DecodeVectorStream(static_cast<const uint8_t*>(bytes), size, width, height, sink);
    plat::FreeResource(data);
}
