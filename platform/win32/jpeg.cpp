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

// The decoding proper, once COM is ready; false on any failure. With band
// (rows first .. first + count - 1 wanted), bits gets those rows alone.
struct BandOf {
    int first, count;
};

bool Decode(const void* bytes, DWORD size, plat::BitmapInfoHeader* header, void* bits,
            const BandOf* band = nullptr) {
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
            const bool fits = band == nullptr ? header->biWidth == int32_t(width) &&
                                                    header->biHeight == -int32_t(height) &&
                                                    header->biSizeImage >= stride * height
                                              : band->first >= 0 && band->count > 0 &&
                                                    UINT(band->first) + UINT(band->count) <= height &&
                                                    header->biSizeImage >= stride * UINT(band->count);
            if ((bitCount == 8 || bitCount == 24 || bitCount == 32) && fits &&
                SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
                SUCCEEDED(converter->Initialize(frame, format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                                WICBitmapPaletteTypeCustom))) {
                if (band == nullptr) {
                    ok = SUCCEEDED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)));
                } else {
                    const WICRect rect = {0, band->first, INT(width), band->count};
                    ok = SUCCEEDED(converter->CopyPixels(&rect, stride, stride * UINT(band->count),
                                                         static_cast<BYTE*>(bits)));
                }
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

// The resource's bytes, mapped from the program; false when it has none.
bool ResourceBytes(plat::Instance instance, const char* name, const char* type, const void** bytes,
                   DWORD* size) {
    HMODULE module = reinterpret_cast<HMODULE>(instance);
    HRSRC found = ::FindResourceA(module, name, type);
    HGLOBAL mapped = found ? ::LoadResource(module, found) : nullptr;
    *bytes = mapped ? ::LockResource(mapped) : nullptr;
    *size = found ? ::SizeofResource(module, found) : 0;
    return *bytes != nullptr && *size > 0;
}

// Decodes with COM ready on this thread for the call.
bool DecodeWithCom(const void* bytes, DWORD size, plat::BitmapInfoHeader* header, void* bits,
                   const BandOf* band = nullptr) {
    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool ok = Decode(bytes, size, header, bits, band);
    if (SUCCEEDED(initialised)) ::CoUninitialize();
    return ok;
}

}  // namespace

namespace plat {

// The band's rows decoded at its opening, handed out one by one.
struct JpegRows {
    BYTE* pixels;
    UINT stride, rowBytes;  // a row padded to four bytes, and its pixels' bytes
    int count, next;
};

JpegRows* OpenJpegResourceRows(Instance instance, const char* name, const char* type, int bitCount,
                               int firstRow, int rowCount) {
    const void* bytes = nullptr;
    DWORD size = 0;
    if ((bitCount != 8 && bitCount != 24 && bitCount != 32) || firstRow < 0 || rowCount <= 0 ||
        !ResourceBytes(instance, name, type, &bytes, &size))
        return nullptr;
    BitmapInfoHeader header{};
    header.biSize = sizeof header;
    if (!DecodeWithCom(bytes, size, &header, nullptr) || -header.biHeight - firstRow < rowCount) return nullptr;
    const UINT stride = (UINT(header.biWidth) * UINT(bitCount) + 31) / 32 * 4;
    auto* rows = static_cast<JpegRows*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(JpegRows)));
    BYTE* pixels = static_cast<BYTE*>(::HeapAlloc(::GetProcessHeap(), 0, SIZE_T(stride) * SIZE_T(rowCount)));
    header.biBitCount = uint16_t(bitCount);
    header.biSizeImage = stride * UINT(rowCount);
    const BandOf band = {firstRow, rowCount};
    if (rows == nullptr || pixels == nullptr || !DecodeWithCom(bytes, size, &header, pixels, &band)) {
        if (pixels != nullptr) ::HeapFree(::GetProcessHeap(), 0, pixels);
        if (rows != nullptr) ::HeapFree(::GetProcessHeap(), 0, rows);
        return nullptr;
    }
    *rows = JpegRows{pixels, stride, UINT(header.biWidth) * UINT(bitCount / 8), rowCount, 0};
    return rows;
}

bool ReadJpegResourceRow(JpegRows* rows, void* row) {
    if (rows == nullptr || row == nullptr || rows->next >= rows->count) return false;
    // A row's bytes without the padding to four.
    std::memcpy(row, rows->pixels + SIZE_T(rows->next) * rows->stride, rows->rowBytes);
    ++rows->next;
    return true;
}

void CloseJpegResourceRows(JpegRows* rows) {
    if (rows == nullptr) return;
    ::HeapFree(::GetProcessHeap(), 0, rows->pixels);
    ::HeapFree(::GetProcessHeap(), 0, rows);
}

int GetJpegResourceBits(Instance instance, const char* name, const char* type,
                        BitmapInfoHeader* header, void* bits) {
    if (header == nullptr || header->biSize != sizeof(BitmapInfoHeader)) return 0;
    const void* bytes = nullptr;
    DWORD size = 0;
    const bool ok = ResourceBytes(instance, name, type, &bytes, &size) && DecodeWithCom(bytes, size, header, bits);
    if (!ok) {
        if (bits == nullptr) FillHeader(header, 0, 0);
        return 0;
    }
    return -header->biHeight;
}

}  // namespace plat
