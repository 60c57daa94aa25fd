// label_light.cpp - city labels over the realistic map in linear light.
//
// The realistic map is shaded in linear light and its pixels are kept
// (RealisticMapPixels), so a label over it is mixed from those pixels, not
// read back from the screen. The text mask is a bitmap compatible with the
// window's surface, kept from label to label and grown when a label needs
// more room.
#include "display/label_light.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/realistic_frame.h"
#include "mapdata/realistic_pictures.h"

namespace {

plat::Surface MaskSurface = nullptr;
plat::Bitmap MaskBitmap = nullptr, MaskPrevious = nullptr;
int MaskWidth = 0, MaskHeight = 0;
std::vector<uint32_t> MaskPixels;  // the label's rows of the mask, 0x00RRGGBB, top first
std::vector<uint8_t> Ink;           // the ink's share, 0..255, a pixel of none all round
std::vector<uint8_t> Across;        // the most ink of three pixels across
std::vector<uint8_t> Outline;       // the outline's share, the box's rows top first
std::vector<uint32_t> Out;          // the label as drawn, rows bottom first

// The label's colour wholly under the outline, for each share of ink.
uint32_t TwoTone[256];
bool TwoToneMade = false;
plat::ColorRef TwoToneInk = 0, TwoToneOutline = 0;

void FreeMask() {
    if (MaskSurface && MaskBitmap) plat::SelectObject(MaskSurface, MaskPrevious);
    if (MaskBitmap) plat::DeleteObject(MaskBitmap);
    if (MaskSurface) plat::DeleteDC(MaskSurface);
    MaskSurface = nullptr;
    MaskBitmap = MaskPrevious = nullptr;
    MaskWidth = MaskHeight = 0;
}

// A mask of at least width by height pixels of 32 bits; false when none.
bool MakeMask(plat::Surface surface, int width, int height) {
    if (MaskBitmap && MaskWidth >= width && MaskHeight >= height) return true;
    const int w = std::max(width, MaskWidth), h = std::max(height, MaskHeight);
    FreeMask();
    MaskSurface = plat::CreateCompatibleDC(surface);
    MaskBitmap = MaskSurface ? plat::CreateCompatibleBitmap(surface, w, h) : nullptr;
    plat::BitmapObject object{};
    if (MaskBitmap == nullptr || plat::GetObjectA(MaskBitmap, sizeof object, &object) == 0 ||
        object.bmBitsPixel != 32 || object.bmWidthBytes != w * 4) {
        FreeMask();
        return false;
    }
    MaskPrevious = plat::SelectObject(MaskSurface, MaskBitmap);
    MaskWidth = w;
    MaskHeight = h;
    return true;
}

}  // namespace

bool DrawLabelInLinearLight(plat::Surface surface, plat::Font font, const plat::Rect& box, const char* text,
                            plat::ColorRef ink, plat::ColorRef outline) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    plat::Rect place{};
    const uint32_t* map = RealisticMapPixels(&place);
    if (w < 3 || h < 3 || map == nullptr || box.left < place.left || box.top < place.top ||
        box.right > place.right || box.bottom > place.bottom || font == nullptr || !MakeMask(surface, w, h)) {
        return false;
    }

    // The text, white on black, inside the outline's pixel.
    const plat::Rect all = {0, 0, w, h};
    plat::FillRect(MaskSurface, &all, plat::GetStockObject(plat::BLACK_BRUSH));
    plat::Font previousFont = plat::SelectObject(MaskSurface, font);
    const int previousMode = plat::SetBkMode(MaskSurface, plat::TRANSPARENT);
    plat::SetTextColor(MaskSurface, plat::Rgb(255, 255, 255));
    plat::Rect inside = {1, 1, w - 1, h - 1};
    plat::DrawTextA(MaskSurface, text, -1, &inside, plat::DT_SINGLELINE | plat::DT_NOCLIP);
    if (previousMode != 0) plat::SetBkMode(MaskSurface, previousMode);
    if (previousFont) plat::SelectObject(MaskSurface, previousFont);
    // The label's rows of the mask only: its bits come top row first.
    MaskPixels.resize(size_t(MaskWidth) * size_t(h));
    const long bytes = long(MaskPixels.size() * sizeof(uint32_t));
    if (plat::GetBitmapBits(MaskBitmap, bytes, MaskPixels.data()) != bytes) return false;

    // The ink's share (the mask's green), with a pixel of none all round;
    // the outline's, the most ink within a pixel, taken across and then
    // down.
    const size_t pw = size_t(w) + 2;
    Ink.assign(pw * size_t(h + 2), 0);
    for (int y = 0; y < h; y++) {
        const uint32_t* from = MaskPixels.data() + size_t(y) * MaskWidth;
        uint8_t* to = Ink.data() + size_t(y + 1) * pw + 1;
        for (int x = 0; x < w; x++) to[x] = uint8_t(from[x] >> 8);
    }
    Across.resize(size_t(w) * size_t(h + 2));
    for (int y = 0; y < h + 2; y++) {
        const uint8_t* row = Ink.data() + size_t(y) * pw;
        uint8_t* to = Across.data() + size_t(y) * w;
        for (int x = 0; x < w; x++) to[x] = std::max(row[x], std::max(row[x + 1], row[x + 2]));
    }
    Outline.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++) {
        const uint8_t* above = Across.data() + size_t(y) * w;
        uint8_t* to = Outline.data() + size_t(y) * w;
        for (int x = 0; x < w; x++) to[x] = std::max(above[x], std::max(above[x + w], above[x + 2 * w]));
    }

    // Map, outline, ink, mixed in linear light (0..65535 a channel). Most
    // pixels are the map alone or lie wholly under the outline, where the
    // colour depends on the ink's share alone (a table); the rest are the
    // outline's soft edge over the map.
    const LinearLightTables& light = LinearLight();
    const uint32_t inkLight[3] = {light.fromSrgb[plat::RedOf(ink)], light.fromSrgb[plat::GreenOf(ink)],
                                  light.fromSrgb[plat::BlueOf(ink)]};
    const uint32_t outlineLight[3] = {light.fromSrgb[plat::RedOf(outline)], light.fromSrgb[plat::GreenOf(outline)],
                                      light.fromSrgb[plat::BlueOf(outline)]};
    if (!TwoToneMade || TwoToneInk != ink || TwoToneOutline != outline) {
        for (uint32_t a = 0; a < 256; a++) {
            uint32_t pixel = 0;
            for (int c = 0; c < 3; c++) {
                const uint32_t l = (outlineLight[c] * (255 - a) + inkLight[c] * a) / 255;
                pixel |= uint32_t(light.toSrgb[l >> 2]) << (16 - 8 * c);
            }
            TwoTone[a] = pixel;
        }
        TwoToneInk = ink;
        TwoToneOutline = outline;
        TwoToneMade = true;
    }
    const int mapWidth = place.right - place.left, mapHeight = place.bottom - place.top;
    Out.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++) {
        // The map's rows are bottom first, as the frame draws them.
        const uint32_t* under = map + size_t(mapHeight - 1 - (box.top + y - place.top)) * size_t(mapWidth) +
                                size_t(box.left - place.left);
        const uint8_t* inkRow = Ink.data() + size_t(y + 1) * pw + 1;
        const uint8_t* outlineRow = Outline.data() + size_t(y) * w;
        uint32_t* line = Out.data() + size_t(h - 1 - y) * size_t(w);
        for (int x = 0; x < w; x++) {
            const uint32_t a = inkRow[x], o = outlineRow[x];
            if (o == 0) {
                line[x] = under[x] & 0xFFFFFF;
            } else if (o == 255) {
                line[x] = TwoTone[a];
            } else {
                uint32_t pixel = 0;
                for (int c = 0; c < 3; c++) {
                    const int shift = 16 - 8 * c;
                    uint32_t l = light.fromSrgb[(under[x] >> shift) & 0xFF];
                    l = (l * (255 - o) + outlineLight[c] * o) / 255;
                    l = (l * (255 - a) + inkLight[c] * a) / 255;
                    pixel |= uint32_t(light.toSrgb[l >> 2]) << shift;
                }
                line[x] = pixel;
            }
        }
    }
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = uint32_t(w) * uint32_t(h) * 4;
    plat::SetDIBitsToDevice(surface, box.left, box.top, uint32_t(w), uint32_t(h), 0, 0, 0, uint32_t(h), Out.data(),
                            &header, plat::DIB_RGB_COLORS);
    return true;
}

void ReleaseLabelLight() {
    FreeMask();
    MaskPixels = {};
    Ink = {};
    Across = {};
    Outline = {};
    TwoToneMade = false;
    Out = {};
}
