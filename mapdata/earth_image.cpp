// earth_image.cpp - the 8-bit Earth picture (bitmap resource "earth"), its
// 246-entry day and night palette, and the palette-index header it is drawn
// with.
//
// Pixel p shows colour-table entry p: with bit 7 clear one of the night
// colours 0-116, with it set the day colour 128 + (p & 0x7F). The palette
// holds those two runs of 117 entries at the same indices, so that a draw
// through the palette (DIB_PAL_COLORS, with the header copy whose colour table
// is the indices 0-245) shows on a 256-colour display what the picture's own
// colour table would.
#include "mapdata/earth_image.h"

#include <cstring>
#include <initializer_list>

plat::ResourceData EarthImage = nullptr;
int EarthImageWidth = 0;
int EarthImageHeight = 0;
plat::Palette EarthPalette = nullptr;
plat::MemoryBlock PaletteIndexHeaderBlock = nullptr;

namespace {

constexpr int32_t PictureWidth = 2048;
constexpr int32_t PictureHeight = 1024;
constexpr uint32_t PictureColours = 256;
constexpr uint32_t HeaderSize = 40;
constexpr int RunLength = 117;        // night colours 0-116, day colours 128-244
constexpr int PaletteEntries = 246;

// The logical palette: version 0x300, 246 entries; all zero until the first
// load, and entries 117-127 and 245 stay so (black, no flags).
plat::LogPalette EarthPaletteRecord;

}  // namespace

uint32_t ColourTableEntries(const plat::BitmapInfoHeader* header) {
    if (header->biClrUsed != 0) return header->biClrUsed;
    return header->biBitCount < 32 ? 1u << header->biBitCount : 0u;
}

bool IsUsableEarthPicture(const void* bytes, uint32_t size) {
    if (bytes == nullptr || size < HeaderSize) return false;
    plat::BitmapInfoHeader header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.biSize != HeaderSize || header.biWidth != PictureWidth ||
        header.biHeight != PictureHeight || header.biPlanes != 1 || header.biBitCount != 8 ||
        header.biCompression != 0 || ColourTableEntries(&header) != PictureColours)
        return false;
    uint64_t needed = uint64_t(HeaderSize) + 4 * PictureColours + uint64_t(PictureWidth) * PictureHeight;
    return size >= needed;
}

// Loads the picture once (a missing or damaged one is not kept, and the next
// call looks again), refreshes its size, and makes the palette once it
// exists; a palette that could not be made is tried again next time.
void LoadEarthImage() {
    if (EarthImage == nullptr) {
        plat::ResourceInfo info = plat::FindResourceA(plat::ModuleInstance, "earth", plat::RT_BITMAP);
        if (info == nullptr) return;
        uint32_t size = plat::SizeofResource(plat::ModuleInstance, info);
        plat::ResourceData data = plat::LoadResource(plat::ModuleInstance, info);
        if (data == nullptr) return;
        if (!IsUsableEarthPicture(plat::LockResource(data), size)) {
            plat::FreeResource(data);
            return;
        }
        EarthImage = data;
    }
    const auto* header = static_cast<const plat::BitmapInfoHeader*>(plat::LockResource(EarthImage));
    if (header == nullptr) return;
    EarthImageWidth = header->biWidth;
    EarthImageHeight = header->biHeight;
    if (EarthPalette != nullptr) return;

    EarthPaletteRecord.palVersion = 0x300;
    EarthPaletteRecord.palNumEntries = PaletteEntries;
    const auto* table = reinterpret_cast<const plat::RgbQuad*>(
        reinterpret_cast<const uint8_t*>(header) + header->biSize);
    for (int start : {0, 128}) {
        for (int v = start; v < start + RunLength; ++v) {
            plat::PaletteEntry& entry = EarthPaletteRecord.palPalEntry[v];
            entry.peRed = table[v].rgbRed;
            entry.peGreen = table[v].rgbGreen;
            entry.peBlue = table[v].rgbBlue;
            entry.peFlags = plat::PC_NOCOLLAPSE;
        }
    }
    EarthPalette = plat::CreatePalette(&EarthPaletteRecord);
}

// The copy is biSize + 4 x colours bytes (modulo 65536); its colour table
// begins with the 16-bit indices 0-245 and keeps the rest as copied. A header
// whose copy would be too small to hold those indices is drawn with its own
// colours, as when the block cannot be had.
const plat::BitmapInfoHeader* MakePaletteIndexHeader(const plat::BitmapInfoHeader* imageHeader,
                                                     unsigned* usage) {
    *usage = plat::DIB_RGB_COLORS;
    FreePaletteIndexHeader();  // at most one copy at a time
    uint32_t size = (imageHeader->biSize + 4 * ColourTableEntries(imageHeader)) & 0xFFFF;
    if (imageHeader->biSize < HeaderSize || size < imageHeader->biSize + 2 * PaletteEntries)
        return imageHeader;
    PaletteIndexHeaderBlock = plat::GlobalAlloc(plat::GMEM_MOVEABLE, size);
    if (PaletteIndexHeaderBlock == nullptr) return imageHeader;
    auto* copy = static_cast<uint8_t*>(plat::GlobalLock(PaletteIndexHeaderBlock));
    if (copy == nullptr) return imageHeader;  // FreePaletteIndexHeader releases the block

    std::memcpy(copy, imageHeader, size);
    auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(copy);
    header->biClrUsed = PaletteEntries;
    header->biClrImportant = PaletteEntries;
    uint8_t* indices = copy + imageHeader->biSize;
    for (int k = 0; k < PaletteEntries; ++k) {
        uint16_t index = uint16_t(k);
        std::memcpy(indices + 2 * k, &index, 2);
    }
    *usage = plat::DIB_PAL_COLORS;
    return header;
}

void FreePaletteIndexHeader() {
    if (PaletteIndexHeaderBlock == nullptr) return;
    plat::GlobalUnlock(PaletteIndexHeaderBlock);
    plat::GlobalFree(PaletteIndexHeaderBlock);
    PaletteIndexHeaderBlock = nullptr;
}

void ResetEarthImageState() {
    EarthImage = nullptr;
    EarthImageWidth = 0;
    EarthImageHeight = 0;
    EarthPalette = nullptr;
    PaletteIndexHeaderBlock = nullptr;
    EarthPaletteRecord = plat::LogPalette{};
}
