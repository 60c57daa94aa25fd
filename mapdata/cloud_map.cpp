// cloud_map.cpp - the cloud map: checked, decoded, handed over, resampled.
//
// The map's cover is kept at its own size (one byte a pixel: 8 MB for a
// 4096 by 2048 map), and the picture at the map's size beside it, made again
// only when the size, the centre or the map changes: a relayout at the same
// size costs nothing here.
#include "mapdata/cloud_map.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "mapdata/realistic_pictures.h"
#include "platform/platform.h"

namespace {

// The map offered from another thread, waiting for the drawing.
std::mutex OfferLock;
CloudMap Offered;
bool OfferWaiting = false;
bool Expected = false;  // a map is on its way
std::condition_variable Arrived;

// The drawing's map and its picture.
CloudMap Current;
uint8_t* Picture = nullptr;
int PictureWidth = 0, PictureHeight = 0;
double PictureCentre = 0;

uint8_t* NewBytes(size_t count) {
    return static_cast<uint8_t*>(
        plat::VirtualAlloc(nullptr, count, plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE));
}

void FreeBytes(uint8_t* bytes) {
    if (bytes != nullptr) plat::VirtualFree(bytes, 0, plat::MEM_RELEASE);
}

// The size a PNG's header (IHDR) or a JPEG's frame header (SOFn) declares,
// read here, before any decoder sees the picture: false when the bytes do
// not say one.
uint32_t BigEndian16(const uint8_t* b) { return uint32_t(b[0]) << 8 | b[1]; }
uint32_t BigEndian32(const uint8_t* b) { return BigEndian16(b) << 16 | BigEndian16(b + 2); }

bool DeclaredSize(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height) {
    if (size >= 24 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
        *width = BigEndian32(bytes + 16);
        *height = BigEndian32(bytes + 20);
        return true;
    }
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) return false;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill bytes
            ++at;
            continue;
        }
        const size_t length = BigEndian16(bytes + at + 2);
        // A frame header: SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > size) return false;
            *height = BigEndian16(bytes + at + 5);
            *width = BigEndian16(bytes + at + 7);
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2) return false;  // no frame before the scan
        at += 2 + length;
    }
    return false;
}

bool Fits(int width, int height) {
    return width > 0 && height > 0 && width <= MaxCloudMapWidth && height <= MaxCloudMapHeight;
}

// A picture's grey and alpha pairs to cover bytes, in place: the grey
// itself where the picture is opaque, else alpha times its linear light,
// coded back to sRGB.
void CoverOf(uint8_t* pairs, size_t count) {
    const LinearLightTables& linear = LinearLight();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t grey = pairs[2 * i], alpha = pairs[2 * i + 1];
        if (alpha == 255) {
            pairs[i] = grey;
        } else {
            const uint32_t l = uint32_t(linear.fromSrgb[grey]) * alpha / 255;  // 0..65535
            pairs[i] = linear.toSrgb[l >> 2];
        }
    }
}

// Takes the offered map, when there is one (waiting for one on its way:
// the decoding of a map takes some milliseconds, and cannot hang).
void TakeOffer() {
    std::unique_lock<std::mutex> hold(OfferLock);
    Arrived.wait_for(hold, std::chrono::seconds(10), [] { return !Expected; });
    if (!OfferWaiting) return;
    FreeCloudMap(&Current);
    Current = std::move(Offered);
    Offered = CloudMap{};
    OfferWaiting = false;
    ReleaseCloudPicture();
}

}  // namespace

// CloudMapFaultText - a fault in words.
const char* CloudMapFaultText(CloudMapFault fault) {
    switch (fault) {
    case CloudMapFault::None: return "is good";
    case CloudMapFault::TooLarge: return "is larger than 32 MB";
    case CloudMapFault::NotAPicture: return "is not a JPEG or PNG picture";
    case CloudMapFault::TooManyPixels: return "has more than 8192 by 4096 pixels";
    case CloudMapFault::BadShape: return "is not twice as wide as high";
    case CloudMapFault::Damaged: return "is damaged or cut short";
    case CloudMapFault::NoMemory: return "could not be decoded: out of memory";
    }
    return "is not usable";
}

// DecodeCloudMap - a cloud map's picture checked and decoded.
//
// Given:
//    bytes, size  the file or body, a JPEG or PNG picture
//
// Returned (function value):
//                 CloudMapFault::None, or the first limit it fails: its
//                 size (MaxCloudMapBytes), its kind, its declared size
//                 (MaxCloudMapWidth by MaxCloudMapHeight), its shape (2:1
//                 within CloudMapShapeTolerance), its decoding
//
// Returned:
//    map          cover, width and height, on success; the cover freed and
//                 the size 0 otherwise
//
// Notes:
//    1. The declared size is read from the picture's header here and
//       checked before any decoder sees it, so a picture that claims too
//       many pixels costs no memory; the decoder's size is checked again,
//       and it is held to that size.
CloudMapFault DecodeCloudMap(const uint8_t* bytes, size_t size, CloudMap* map) {
    FreeCloudMap(map);
    if (size > MaxCloudMapBytes) return CloudMapFault::TooLarge;
    uint32_t declaredWidth = 0, declaredHeight = 0;
    if (bytes != nullptr && DeclaredSize(bytes, size, &declaredWidth, &declaredHeight) &&
        (declaredWidth > uint32_t(MaxCloudMapWidth) || declaredHeight > uint32_t(MaxCloudMapHeight)))
        return CloudMapFault::TooManyPixels;
    int width = 0, height = 0;
    if (bytes == nullptr || !plat::GetPictureSize(bytes, size, &width, &height)) {
        // A picture's signature with a header that does not read is damaged.
        const bool png = size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
        const bool jpeg = size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
        return png || jpeg ? CloudMapFault::Damaged : CloudMapFault::NotAPicture;
    }
    if (!Fits(width, height)) return CloudMapFault::TooManyPixels;
    // Within 1% of 2:1 (and a hair more, for the division's rounding).
    if (std::fabs(double(width) / height - 2.0) > 2.0 * CloudMapShapeTolerance + 1e-9) return CloudMapFault::BadShape;
    const size_t count = size_t(width) * size_t(height);
    // A JPEG has no alpha: its grey is the cover, decoded into place.
    const bool jpeg = bytes[0] == 0xFF;
    if (jpeg) {
        uint8_t* cover = NewBytes(count);
        if (cover == nullptr) return CloudMapFault::NoMemory;
        if (!plat::GetPictureGreyAlpha(bytes, size, width, height, cover, 1)) {
            FreeBytes(cover);
            return CloudMapFault::Damaged;
        }
        map->cover = cover;
        map->width = width;
        map->height = height;
        return CloudMapFault::None;
    }
    uint8_t* pairs = NewBytes(2 * count);
    if (pairs == nullptr) return CloudMapFault::NoMemory;
    if (!plat::GetPictureGreyAlpha(bytes, size, width, height, pairs, 2)) {
        FreeBytes(pairs);
        return CloudMapFault::Damaged;
    }
    CoverOf(pairs, count);
    // Only the cover is kept: half the decoded block.
    uint8_t* cover = NewBytes(count);
    if (cover == nullptr) {
        FreeBytes(pairs);
        return CloudMapFault::NoMemory;
    }
    std::memcpy(cover, pairs, count);
    FreeBytes(pairs);
    map->cover = cover;
    map->width = width;
    map->height = height;
    return CloudMapFault::None;
}

// FreeCloudMap - frees a map's cover (null does nothing).
void FreeCloudMap(CloudMap* map) {
    if (map == nullptr) return;
    FreeBytes(map->cover);
    map->cover = nullptr;
    map->width = map->height = 0;
}

// CloudFade - the share of an old map's clouds shown.
//
// Given:
//    ageHours  hours between the map's time and the moment drawn
//
// Returned (function value):
//              1 up to 24 hours, (1 - t)^k after, t the share of the
//              following 24 hours gone and k = ln 2 / ln (4/3), so that a
//              map 30 hours old is half shown and one 48 hours old not at
//              all
double CloudFade(double ageHours) {
    ageHours = std::fabs(ageHours);
    if (!(ageHours < CloudFadeEndHours)) return 0.0;  // also NaN
    if (ageHours <= CloudFadeStartHours) return 1.0;
    const double t = (ageHours - CloudFadeStartHours) / (CloudFadeEndHours - CloudFadeStartHours);
    const double k = std::log(2.0) / std::log(4.0 / 3.0);
    return std::pow(1.0 - t, k);
}

// OfferCloudMap - a map handed to the drawing.
void OfferCloudMap(CloudMap* map) {
    std::lock_guard<std::mutex> hold(OfferLock);
    FreeCloudMap(&Offered);
    Offered = CloudMap{};
    if (map != nullptr) {
        Offered = std::move(*map);
        *map = CloudMap{};
    }
    OfferWaiting = true;
    Expected = false;
    Arrived.notify_all();
}

void ExpectCloudMap() {
    std::lock_guard<std::mutex> hold(OfferLock);
    Expected = true;
}

void CloudMapNotComing() {
    std::lock_guard<std::mutex> hold(OfferLock);
    Expected = false;
    Arrived.notify_all();
}

// CloudMapInUse - the map's time and source.
bool CloudMapInUse(int64_t* time, std::string* source) {
    {
        std::lock_guard<std::mutex> hold(OfferLock);
        if (OfferWaiting) {
            if (Offered.cover == nullptr) return false;
            *time = Offered.time;
            *source = Offered.source;
            return true;
        }
    }
    if (Current.cover == nullptr) return false;
    *time = Current.time;
    *source = Current.source;
    return true;
}

// PrepareCloudPicture - the cloud picture at a map's size.
//
// Given:
//    width, height  the map, pixels
//    centre         its central meridian, degrees east
//    julianDate     the moment drawn, UT
//
// Returned (function value):
//                   width * height cover bytes (the map's cover resampled
//                   in linear light, its columns wrapped about the centre),
//                   kept until the size, the centre or the map changes;
//                   null when there is no map, it is wholly faded, or
//                   memory cannot be had
//
// Returned:
//    fade           CloudFade of the map's age at julianDate (0 with null)
const uint8_t* PrepareCloudPicture(int width, int height, double centre, double julianDate, float* fade) {
    *fade = 0;
    TakeOffer();
    if (Current.cover == nullptr || width <= 0 || height <= 0) return nullptr;
    const double drawn = (julianDate - 2440587.5) * 86400.0;  // Unix seconds
    const double shown = CloudFade((drawn - double(Current.time)) / 3600.0);
    if (shown <= 0) return nullptr;
    if (Picture == nullptr || PictureWidth != width || PictureHeight != height || PictureCentre != centre) {
        ReleaseCloudPicture();
        Picture = NewBytes(size_t(width) * size_t(height));
        if (Picture == nullptr) return nullptr;
        const BytePicture from{Current.cover, Current.width, Current.height, size_t(Current.width), 1};
        const BytePicture to{Picture, width, height, size_t(width), 1};
        if (!ResampleChannels(from, to, 1, centre * 0.002777777777777778 * Current.width, true)) {
            ReleaseCloudPicture();
            return nullptr;
        }
        PictureWidth = width;
        PictureHeight = height;
        PictureCentre = centre;
    }
    *fade = float(shown);
    return Picture;
}

// ReleaseCloudPicture - frees the picture at the map's size.
void ReleaseCloudPicture() {
    FreeBytes(Picture);
    Picture = nullptr;
    PictureWidth = PictureHeight = 0;
}

void ResetCloudMapState() {
    ReleaseCloudPicture();
    FreeCloudMap(&Current);
    Current = CloudMap{};
    std::lock_guard<std::mutex> hold(OfferLock);
    FreeCloudMap(&Offered);
    Offered = CloudMap{};
    OfferWaiting = false;
    Expected = false;
}
