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

// Loads the Earth picture once and makes its palette once.
void LoadEarthImage();

// A copy of the picture's header whose colour table is the palette's indices.
const plat::BitmapInfoHeader* MakePaletteIndexHeader(const plat::BitmapInfoHeader* imageHeader,
                                                     unsigned* usage);

// Releases the copy MakePaletteIndexHeader made, if there is one.
void FreePaletteIndexHeader();

// The number of entries in a picture's colour table.
uint32_t ColourTableEntries(const plat::BitmapInfoHeader* header);

// Whether bytes hold an Earth picture laid out as the logic reads it.
bool IsUsableEarthPicture(const void* bytes, uint32_t size);

// Tests only: forget all state without releasing it.
void ResetEarthImageState();

#endif
