// earth_image.h - the 8-bit Earth picture (bitmap resource "earth") and the
// 246-entry logical palette of its night (0-116) and day (128-244) colours.
//
// Bit 7 of a pixel chooses its colour: clear shows the night colour of entry
// p & 0x7F, set the day colour of entry 128 + (p & 0x7F).
#ifndef TERRALUME_MAPDATA_EARTH_IMAGE_H
#define TERRALUME_MAPDATA_EARTH_IMAGE_H

#include "platform/platform.h"

// Module state, read by the frame and released by the saver window.
extern plat::ResourceData EarthImage;  // the loaded picture, or none
extern int EarthImageWidth;            // biWidth of the picture
extern int EarthImageHeight;           // biHeight of the picture
extern plat::Palette EarthPalette;     // created once, or none
extern plat::MemoryBlock PaletteIndexHeaderBlock;  // the copy of MakePaletteIndexHeader, or none

// Loads the picture on the first call and builds the palette once; later
// calls lock the picture again and refresh its size. When the picture is
// missing or damaged, EarthImage stays none.
void LoadEarthImage();

// A copy of the picture's header whose colour table holds the palette
// indices 0..245 (usage DIB_PAL_COLORS); when no copy can be made, the
// picture's own header (usage DIB_RGB_COLORS).
const plat::BitmapInfoHeader* MakePaletteIndexHeader(const plat::BitmapInfoHeader* imageHeader,
                                                     unsigned* usage);

// Releases the copy made by MakePaletteIndexHeader, if one exists.
void FreePaletteIndexHeader();

// The entries of a picture's colour table: biClrUsed, or when that is 0 all
// 2^biBitCount colours of the depth (none for 32 bits).
uint32_t ColourTableEntries(const plat::BitmapInfoHeader* header);

// Whether size bytes hold a picture laid out as the logic reads it: a
// 40-byte header of a 2048 by 1024 bottom-up, uncompressed 8-bit DIB with 256
// colours, its colour table and all its pixel rows.
bool IsUsableEarthPicture(const void* bytes, uint32_t size);

// Tests only: forget all state without releasing it.
void ResetEarthImageState();

#endif
