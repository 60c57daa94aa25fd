// pictures.cpp - the cloud map's JPEG or PNG in memory, read by the Windows
// Imaging Component as grey and alpha: the frame converted to 32-bit BGRA
// and each pixel's grey taken by the sRGB weights of its coded values (a
// grey picture's own grey).
#include "platform/platform.h"

#include <cstring>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincodec.h>

namespace {

template <typename T>
void Release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The frame's size, and with out its pixels; false on any failure or when
// the container is neither JPEG nor PNG.
bool Decode(const void* bytes, size_t size, UINT* width, UINT* height, uint8_t* out, int pixelBytes) {
    if (bytes == nullptr || size == 0 || size > 0xFFFFFFFFu) return false;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    GUID container = {};
    UINT w = 0, h = 0;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
              SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), DWORD(size))) &&
              SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetContainerFormat(&container)) &&
              (IsEqualGUID(container, GUID_ContainerFormatJpeg) || IsEqualGUID(container, GUID_ContainerFormatPng)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w > 0 && h > 0;
    if (ok && out == nullptr) {
        *width = w;
        *height = h;
    } else if (ok) {
        ok = w == *width && h == *height && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
             SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                             0.0, WICBitmapPaletteTypeCustom));
        // A row at a time, then packed to grey (and alpha).
        const UINT stride = w * 4;
        BYTE* row = ok ? static_cast<BYTE*>(::HeapAlloc(::GetProcessHeap(), 0, stride)) : nullptr;
        ok = ok && row != nullptr;
        for (UINT y = 0; ok && y < h; ++y) {
            const WICRect rect = {0, INT(y), INT(w), 1};
            ok = SUCCEEDED(converter->CopyPixels(&rect, stride, stride, row));
            uint8_t* pixel = out + size_t(y) * w * size_t(pixelBytes);
            for (UINT x = 0; ok && x < w; ++x, pixel += pixelBytes) {
                const BYTE* p = row + 4 * x;
                pixel[0] = BYTE((2126u * p[2] + 7152u * p[1] + 722u * p[0] + 5000u) / 10000u);
                if (pixelBytes == 2) pixel[1] = p[3];
            }
        }
        if (row != nullptr) ::HeapFree(::GetProcessHeap(), 0, row);
    }
    Release(converter);
    Release(frame);
    Release(decoder);
    Release(stream);
    Release(factory);
    return ok;
}

bool DecodeWithCom(const void* bytes, size_t size, UINT* width, UINT* height, uint8_t* out, int pixelBytes) {
    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool ok = Decode(bytes, size, width, height, out, pixelBytes);
    if (SUCCEEDED(initialised)) ::CoUninitialize();
    return ok;
}

}  // namespace

namespace plat {

bool GetPictureSize(const void* bytes, size_t size, int* width, int* height) {
    UINT w = 0, h = 0;
    const bool ok = DecodeWithCom(bytes, size, &w, &h, nullptr, 1) && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF;
    *width = ok ? int(w) : 0;
    *height = ok ? int(h) : 0;
    return ok;
}

bool GetPictureGreyAlpha(const void* bytes, size_t size, int width, int height, uint8_t* out, int pixelBytes) {
    if (out == nullptr || width <= 0 || height <= 0 || (pixelBytes != 1 && pixelBytes != 2)) return false;
    UINT w = UINT(width), h = UINT(height);
    return DecodeWithCom(bytes, size, &w, &h, out, pixelBytes);
}

}  // namespace plat
