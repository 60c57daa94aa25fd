// cloud_map.h - the cloud map: a picture of the Earth's clouds
// (equirectangular, 2:1, grey or with alpha, JPEG or PNG) checked against
// its limits, decoded to a cover of one byte a pixel, handed to the drawing
// from any thread, and resampled in linear light to the map's size.
//
// A cover byte is sRGB-coded, as the water mask is: its linear value is the
// share of the ground the cloud hides, and the light a white cloud sends
// back. A grey picture's byte is its cover; a picture with alpha covers
// with alpha times the grey's linear light.
#ifndef TERRALUME_MAPDATA_CLOUD_MAP_H
#define TERRALUME_MAPDATA_CLOUD_MAP_H

#include <cstddef>
#include <cstdint>
#include <string>

// The limits on what a cloud map may be.
constexpr size_t MaxCloudMapBytes = size_t(32) << 20;  // of the file or the body fetched
constexpr int MaxCloudMapWidth = 8192;                 // pixels, declared and decoded
constexpr int MaxCloudMapHeight = 4096;
constexpr double CloudMapShapeTolerance = 0.01;        // width / height within 1% of 2

// The ages (hours) over which an old map fades out: whole up to the first,
// none from the second on.
constexpr double CloudFadeStartHours = 24;
constexpr double CloudFadeEndHours = 48;

struct CloudMap {
    uint8_t* cover = nullptr;  // width * height bytes, rows top first, sRGB-coded cover
    int width = 0, height = 0;
    int64_t time = 0;          // the map's time, Unix seconds (when it was fetched or written)
    std::string source;        // where it came from: a URL or a file
};

enum class CloudMapFault {
    None,
    TooLarge,       // more than MaxCloudMapBytes
    NotAPicture,    // neither JPEG nor PNG
    TooManyPixels,  // declared or decoded above MaxCloudMapWidth by MaxCloudMapHeight
    BadShape,       // not 2:1 within CloudMapShapeTolerance
    Damaged,        // the picture could not be decoded in full
    NoMemory,
};

// One line for a fault, as the user reads it after "the cloud map ".
const char* CloudMapFaultText(CloudMapFault fault);

// Checks and decodes a picture into map's cover, width and height (time and
// source are left as they are); CloudMapFault::None when it is a cloud map.
CloudMapFault DecodeCloudMap(const uint8_t* bytes, size_t size, CloudMap* map);

// Frees a map's cover.
void FreeCloudMap(CloudMap* map);

// The share of a map's clouds shown at an age (hours, either way between
// the map and the moment drawn): 1 up to CloudFadeStartHours, falling
// smoothly to 0 at CloudFadeEndHours, half at 30 hours.
double CloudFade(double ageHours);

// Hands a map to the drawing, from any thread: the drawing takes it at its
// next PrepareCloudPicture. Null takes the clouds away. The map's cover is
// the drawing's from then on (map is left empty).
void OfferCloudMap(CloudMap* map);

// A map is on its way (decoded on another thread): the drawing's next
// PrepareCloudPicture waits for its OfferCloudMap, or for CloudMapNotComing.
// So the decoding runs beside the Earth's pictures' at the start.
void ExpectCloudMap();
void CloudMapNotComing();

// The map the drawing has or is offered: false when there is none.
bool CloudMapInUse(int64_t* time, std::string* source);

// The cloud picture of the current map at a map's size and central
// meridian, for a moment (Julian date, UT), or null: width * height cover
// bytes and the share shown (CloudFade of the map's age then).
const uint8_t* PrepareCloudPicture(int width, int height, double centre, double julianDate, float* fade);

// Frees the cloud picture (the map stays).
void ReleaseCloudPicture();

// Frees the map and the picture (tests, and the process's end).
void ResetCloudMapState();

#endif
