// realistic_pictures.h - the pictures of the realistic style: the day
// picture, the city lights and the water mask, decoded from their JPEG
// resources, resampled in linear light to the map's size on the screen, and
// kept at that size; the sRGB tables.
//
// RealisticDay's pixels are 32-bit, 0xLLRRGGBB: the day picture's red,
// green and blue (blue first in memory, as a 32-bit DIB holds them) and in
// the fourth byte L the city lights, sRGB-coded (0 none, 255 the brightest
// city). RealisticWater has a byte a pixel, the share of open water,
// sRGB-coded. Rows top first.
#ifndef TERRALUME_MAPDATA_REALISTIC_PICTURES_H
#define TERRALUME_MAPDATA_REALISTIC_PICTURES_H

#include <cstddef>
#include <cstdint>

// The sRGB transfer function as tables.
struct LinearLightTables {
    uint16_t fromSrgb[256];      // 8-bit sRGB to linear light, 0..65535
    float fromSrgbFloat[256];    // the same as floats
    uint16_t toSrgb256[16384];   // linear light / 4 to sRGB times 256 (0..65280)
    uint8_t toSrgb[16384];       // linear light / 4 to 8-bit sRGB, rounded
};

// The pictures of the current map, or none.
extern uint32_t* RealisticDay;         // width * height pixels, 0xLLRRGGBB
extern uint8_t* RealisticWater;        // width * height bytes
extern int RealisticPictureWidth;
extern int RealisticPictureHeight;
extern double RealisticPictureCentre;  // central meridian, degrees east

// A block of zero pixels for a picture (the platform's large blocks), or null.
uint32_t* NewPixelBlock(size_t count);

// Frees a block of NewPixelBlock.
void FreePixelBlock(uint32_t* pixels);

// The sRGB tables, made on first use.
const LinearLightTables& LinearLight();

// The names of the JPEG resources that serve a map width pixels wide.
void RealisticSourceNames(int width, const char** day, const char** lights);

// Makes the pictures for a map's size and central meridian.
bool PrepareRealisticPictures(int width, int height, double centre);

// Frees the pictures.
void ReleaseRealisticPictures();

// Resamples a 32-bit picture to another size in linear light.
bool ResamplePicture(const uint32_t* source, int sourceWidth, int sourceHeight, size_t sourceStride,
                     uint32_t* out, int width, int height, size_t outStride, double columnShift,
                     bool wrapColumns);

// Resamples one or three sRGB-coded bytes of each pixel in linear light,
// pixels of any number of bytes.
struct BytePicture {
    uint8_t* bytes;    // the first channel of pixel 0 (const for a source)
    int width, height;
    size_t stride;     // bytes a row
    int pixelBytes;    // bytes a pixel
};
bool ResampleChannels(const BytePicture& source, const BytePicture& out, int channels, double columnShift,
                      bool wrapColumns);

// The pictures of a map made a band of rows at a time straight from their
// sources, without the whole pictures (a map drawn once): the filters of a
// map's size and centre, shared by the bands, and a band's decoders.
struct RealisticSources;
struct RealisticRows;
RealisticSources* MakeRealisticSources(int width, int height, double centre);
void FreeRealisticSources(RealisticSources* sources);
RealisticRows* OpenRealisticRows(const RealisticSources* sources, int first, int count);
bool ReadRealisticRow(RealisticRows* rows, int y, uint32_t* day, uint8_t* water);
void CloseRealisticRows(RealisticRows* rows);

// Tests only: frees the pictures and forgets their size.
void ResetRealisticPicturesState();

#endif
