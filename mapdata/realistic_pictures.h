// realistic_pictures.h - the day and night pictures of the realistic style:
// decoded from their JPEG resources, resampled in linear light to the map's
// size on the screen, and kept at that size; the sRGB tables; bands of rows
// on worker threads.
//
// Pixels are 32-bit, 0x00RRGGBB (blue, green, red and a zero byte in memory,
// as a 32-bit DIB holds them), rows top first.
#ifndef TERRALUME_MAPDATA_REALISTIC_PICTURES_H
#define TERRALUME_MAPDATA_REALISTIC_PICTURES_H

#include <cstddef>
#include <cstdint>

// The sRGB transfer function as tables, made once on first use.
struct LinearLightTables {
    uint16_t fromSrgb[256];      // 8-bit sRGB to linear light, 0..65535
    uint16_t toSrgb256[16384];   // linear light / 4 to sRGB times 256 (0..65280)
    uint8_t toSrgb[16384];       // linear light / 4 to 8-bit sRGB, rounded
};
const LinearLightTables& LinearLight();

// The pictures of the current map, or none; RealisticPicturesReady says
// whether they are for a map of that size and centre.
extern uint32_t* RealisticDay;      // width * height pixels
extern uint32_t* RealisticNight;
extern int RealisticPictureWidth;
extern int RealisticPictureHeight;
extern double RealisticPictureCentre;  // central meridian, degrees east

// Resource names of the pictures used for a map width pixels wide: the
// 2048-pixel pair up to that width, the 4096-pixel pair above it.
void RealisticSourceNames(int width, const char** day, const char** night);

// Makes the pictures for a map of width by height pixels whose central
// meridian is centre degrees east (-180..180): decodes the two JPEG resources
// side by side, resamples them and keeps only the results. Nothing is done
// when they are already made for those arguments. False, with no pictures
// kept, when a resource is missing or damaged or the memory cannot be had.
bool PrepareRealisticPictures(int width, int height, double centre);

// Frees the pictures.
void ReleaseRealisticPictures();

// Resamples a picture of sourceWidth by sourceHeight pixels onto width by
// height pixels, in linear light: an area filter along an axis that shrinks,
// bilinear along one that grows or keeps its size. Output column x is centred
// on source column columnShift + (x + 1/2) sourceWidth / width - 1/2; when
// wrapColumns the picture's left and right edges join (longitude), otherwise
// columns, like rows, are clamped at the edges. Strides are in pixels. The
// output's fourth byte is 0. False when the memory for the filter cannot be
// had (the output is then incomplete) or a size is not positive.
bool ResamplePicture(const uint32_t* source, int sourceWidth, int sourceHeight, size_t sourceStride,
                     uint32_t* out, int width, int height, size_t outStride, double columnShift,
                     bool wrapColumns);

// Runs work(context, firstRow, rowCount) over rows 0..rows-1 split into
// bands, one per thread on up to eight threads (the calling one among them),
// when the work covers pixels enough to be worth the threads (pixels, the
// total); otherwise in one call on the calling thread. Returns when every
// band is done. work must give the same result however the rows are split.
void RunInBands(int rows, long long pixels, void (*work)(void* context, int firstRow, int rowCount),
                void* context);

// Tests only: frees the pictures and forgets their size.
void ResetRealisticPicturesState();

#endif
