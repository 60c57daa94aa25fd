// jpeg.cpp - JPEG resources decoded by the Windows Imaging Component, which
// every Windows since Vista ships (reached through ole32's COM calls; the
// class and interface identifiers come from the toolchain's static uuid
// library), straight from the program's mapped resource bytes.
//
// The caller may ask, by the header's biBitCount, for 32-bit pixels (the
// default), 24-bit ones or 8-bit grey, rows padded to four bytes as a DIB's
// are.
//
// Each call initialises COM on its own thread for the call's length (the
// multithreaded apartment; a thread that already chose an apartment keeps
// it), so decodes may run side by side on worker threads.
#include "platform/platform.h"

#include <cstring>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincodec.h>

namespace {

constexpr UINT MaxSide = 1 << 14;  // larger pictures are refused

template <typename T>
void Release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

void FillHeader(plat::BitmapInfoHeader* header, UINT width, UINT height) {
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = int32_t(width);
    header->biHeight = -int32_t(height);
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biSizeImage = width * height * 4;
}

// The decoding proper, once COM is ready; false on any failure.
bool Decode(const void* bytes, DWORD size, plat::BitmapInfoHeader* header, void* bits) {
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok = false;
    UINT width = 0, height = 0;
    GUID container = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        // The stream only reads the bytes, which stay mapped from the program.
        SUCCEEDED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), size)) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                   &decoder)) &&
        SUCCEEDED(decoder->GetContainerFormat(&container)) &&
        IsEqualGUID(container, GUID_ContainerFormatJpeg) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
        width > 0 && height > 0 && width <= MaxSide && height <= MaxSide) {
        if (bits == nullptr) {
            FillHeader(header, width, height);
            ok = true;
        } else {
            const UINT bitCount = header->biBitCount;
            const UINT stride = (width * bitCount + 31) / 32 * 4;
            const WICPixelFormatGUID& format = bitCount == 8    ? GUID_WICPixelFormat8bppGray
                                               : bitCount == 24 ? GUID_WICPixelFormat24bppBGR
                                                                : GUID_WICPixelFormat32bppBGR;
            if ((bitCount == 8 || bitCount == 24 || bitCount == 32) && header->biWidth == int32_t(width) &&
                header->biHeight == -int32_t(height) && header->biSizeImage >= stride * height &&
                SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
                SUCCEEDED(converter->Initialize(frame, format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                                WICBitmapPaletteTypeCustom))) {
                ok = SUCCEEDED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)));
            }
        }
    }
    Release(converter);
    Release(frame);
    Release(decoder);
    Release(stream);
    Release(factory);
    return ok;
}

}  // namespace

namespace plat {

int GetJpegResourceBits(Instance instance, const char* name, const char* type,
                        BitmapInfoHeader* header, void* bits) {
    if (header == nullptr || header->biSize != sizeof(BitmapInfoHeader)) return 0;
    HMODULE module = reinterpret_cast<HMODULE>(instance);
    HRSRC found = ::FindResourceA(module, name, type);
    HGLOBAL mapped = found ? ::LoadResource(module, found) : nullptr;
    const void* bytes = mapped ? ::LockResource(mapped) : nullptr;
    const DWORD size = found ? ::SizeofResource(module, found) : 0;
    bool ok = false;
    if (bytes != nullptr && size > 0) {
        const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ok = Decode(bytes, size, header, bits);
        if (SUCCEEDED(initialised)) ::CoUninitialize();
    }
    if (!ok) {
        if (bits == nullptr) FillHeader(header, 0, 0);
        return 0;
    }
    return -header->biHeight;
}

}  // namespace plat
