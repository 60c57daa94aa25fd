// resources.cpp - the program's resources on Windows: a pass-through to the
// kernel's resource calls, except that LoadResource hands out a copy.
//
// Resources mapped from the program file are read-only, but the logic
// rewrites the Earth picture's pixels in place; so LoadResource copies the
// locked bytes into a block of the program's own, which LockResource returns
// and FreeResource releases.
#include "platform/platform.h"

#include <windows.h>

#include <cstring>

namespace {

struct LoadedResource {
    uint32_t size;
    uint8_t* bytes;
};

}  // namespace

namespace plat {

int LoadStringA(Instance instance, unsigned id, char* out, int size) {
    return ::LoadStringA(reinterpret_cast<HINSTANCE>(instance), id, out, size);
}

ResourceInfo FindResourceA(Instance instance, const char* name, const char* type) {
    return reinterpret_cast<ResourceInfo>(
        ::FindResourceA(reinterpret_cast<HMODULE>(instance), name, type));
}

uint32_t SizeofResource(Instance instance, ResourceInfo info) {
    if (info == nullptr) return 0;
    return ::SizeofResource(reinterpret_cast<HMODULE>(instance), reinterpret_cast<HRSRC>(info));
}

ResourceData LoadResource(Instance instance, ResourceInfo info) {
    if (info == nullptr) return nullptr;
    HMODULE module = reinterpret_cast<HMODULE>(instance);
    HRSRC found = reinterpret_cast<HRSRC>(info);
    HGLOBAL mapped = ::LoadResource(module, found);
    const void* source = mapped ? ::LockResource(mapped) : nullptr;
    DWORD size = ::SizeofResource(module, found);
    if (source == nullptr) return nullptr;

    HANDLE heap = ::GetProcessHeap();
    auto* loaded = static_cast<LoadedResource*>(::HeapAlloc(heap, 0, sizeof(LoadedResource)));
    if (loaded == nullptr) return nullptr;
    loaded->bytes = static_cast<uint8_t*>(::HeapAlloc(heap, 0, size ? size : 1));
    if (loaded->bytes == nullptr) {
        ::HeapFree(heap, 0, loaded);
        return nullptr;
    }
    std::memcpy(loaded->bytes, source, size);
    loaded->size = size;
    return reinterpret_cast<ResourceData>(loaded);
}

void* LockResource(ResourceData data) {
    return data ? reinterpret_cast<LoadedResource*>(data)->bytes : nullptr;
}

int FreeResource(ResourceData data) {
    if (data == nullptr) return 0;
    auto* loaded = reinterpret_cast<LoadedResource*>(data);
    HANDLE heap = ::GetProcessHeap();
    ::HeapFree(heap, 0, loaded->bytes);
    ::HeapFree(heap, 0, loaded);
    return 0;
}

}  // namespace plat
