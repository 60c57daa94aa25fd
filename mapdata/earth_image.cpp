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

// ColourTableEntries - the size of a picture's colour table.
//
// Given:
//    header  a BITMAPINFOHEADER
//
// Returned (function value):
//            biClrUsed, or when that is 0 all 2^biBitCount colours of the
//            depth (none for 32 bits)
uint32_t ColourTableEntries(const plat::BitmapInfoHeader* header) {
    if (header->biClrUsed != 0) return header->biClrUsed;
    return header->biBitCount < 32 ? 1u << header->biBitCount : 0u;
}

// IsUsableEarthPicture - whether bytes hold the Earth picture the logic reads.
//
// Given:
//    bytes, size  a packed DIB (no file header), or null
//
// Returned (function value):
//                 true for a 40-byte header of a 2048 by 1024 bottom-up,
//                 uncompressed 8-bit picture of 256 colours followed by its
//                 whole colour table and all its pixel rows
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

// LoadEarthImage - the Earth picture and its palette, loaded when missing.
//
// Notes:
//    1. The first call loads the bitmap resource "earth" into EarthImage;
//       every call locks it again and refreshes EarthImageWidth and
//       EarthImageHeight.
//    2. A missing or damaged picture (IsUsableEarthPicture) is not kept:
//       EarthImage stays none, and the next call looks again.
//    3. EarthPalette is made once the picture exists, from its colour
//       table's night (0-116) and day (128-244) entries, PC_NOCOLLAPSE; a
//       palette that could not be made is tried again at the next call.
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

// MakePaletteIndexHeader - a header that draws the picture through the
// palette.
//
// Given:
//    imageHeader  the picture's header, its colour table following it
//
// Returned (function value):
//                 a copy of the header whose colour table begins with the
//                 16-bit indices 0-245, in PaletteIndexHeaderBlock; or, when
//                 no copy can be made, imageHeader itself
//
// Returned:
//    usage        DIB_PAL_COLORS for the copy, DIB_RGB_COLORS otherwise
//
// Notes:
//    1. The copy is biSize + 4 x colours bytes (modulo 65536) and keeps the
//       rest of the colour table as copied. A header whose copy would be too
//       small for the indices, or a block that cannot be had, gives the
//       picture's own header.
//    2. At most one copy exists: an earlier one is released first.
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

// FreePaletteIndexHeader - releases MakePaletteIndexHeader's copy, if any.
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
