// clouds.h - the live cloud map, the same on both homes: where it comes
// from, when it is fetched, the transfer's rules (HTTPS, its limits, the
// redirects allowed, the conditional request), the cache and its record
// beside it, and what is said of failures.
//
// Many installations share one free source, so each fetches at a moment of
// its own within the half hour after every third hour of UTC, never more
// than once in three hours (the record of the last try survives restarts),
// with a conditional request; a failure keeps the last good map and waits
// for the next such moment. The home supplies files and the clock through a
// CloudsHome; the transfer is plat::FetchUrl.
#ifndef TERRALUME_WALLPAPER_CLOUDS_H
#define TERRALUME_WALLPAPER_CLOUDS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "mapdata/cloud_map.h"

namespace clouds {

// The default source: its URL with the size in it.
constexpr const char* DefaultSourcePattern = "https://matteason.github.io/live-cloud-maps/images/%s/clouds.jpg";
constexpr const char* Credit = "Contains modified EUMETSAT data";

constexpr int64_t FetchEverySeconds = 3 * 3600;  // the source's own period; the fewest seconds between tries
constexpr int64_t SpreadSeconds = 30 * 60;       // the moments of the installations after each mark
constexpr int ConnectSeconds = 10;
constexpr int WholeSeconds = 120;
constexpr int MaxRedirects = 3;

// The default source's picture for the largest map drawn (pixels wide):
// 2048 by 1024 up to 2048 wide, 4096 by 2048 above.
std::string DefaultSource(int largestMapWidth);

// The source used: the one set (CloudsSource), else the default's.
std::string SourceFor(const std::string& configured, int largestMapWidth);

// Whether a URL may be fetched: https://, or http:// to the loopback
// address (127.0.0.0/8, [::1], localhost). False with why otherwise.
bool UrlAllowed(const std::string& url, std::string* why);

// What the home gives the cloud map's logic.
struct CloudsHome {
    // The cache's folder, made when missing; false with why.
    bool (*cacheFolder)(std::string* folder, std::string* why);
    // A file's bytes, at most limit of them; false with why (too long is a failure).
    bool (*readFile)(const std::string& path, size_t limit, std::string* bytes, std::string* why);
    // A file written whole or not at all (a temporary file moved into place); false with why.
    bool (*writeFile)(const std::string& path, const void* data, size_t size, std::string* why);
    void (*removeFile)(const std::string& path);
    int64_t (*unixSecondsNow)();
    // A random number for the installation's moment (0 .. 2^31).
    uint32_t (*random)();
    // A line for the user: the home puts its program's name before it.
    void (*say)(const std::string& line);
    char separator;  // of paths
    const char* userAgent;  // "Terralume/VERSION (...)"
};

// The record beside the cached map.
struct Record {
    std::string source;         // the URL (or file) the cached map came from
    std::string file;           // the cached picture's name: clouds.jpg or clouds.png, empty: none
    std::string etag, lastModified;
    int64_t fetched = 0;        // when the cached map was fetched (200), Unix seconds; 0: never
    int64_t tried = 0;          // the last try, whatever came of it
    int64_t offset = -1;        // the installation's seconds after each mark, -1: not chosen yet
    std::string failure;        // the last try's failure, empty when it worked
};

bool ReadRecord(const CloudsHome& home, Record* record);
bool WriteRecord(const CloudsHome& home, const Record& record, std::string* why);

// When the next try falls due after the last one (Unix seconds): the first
// of the installation's moments (a mark of every third hour plus its
// offset) at least FetchEverySeconds after it; at once when never tried.
int64_t NextFetchSeconds(const Record& record);

enum class FetchResult {
    Fetched,       // a new map, cached
    NotModified,   // the server said the cached map is current (304)
    NotDue,        // not tried: the last try was too recent
    Failed,        // said in one line; the cached map stays
};

// Limits of one fetch (the defaults, or shorter ones for a test).
struct Limits {
    int connectSeconds = ConnectSeconds;
    int wholeSeconds = WholeSeconds;
    size_t maxBytes = MaxCloudMapBytes;
};

// Fetches the map from source when due (always with force), through the
// redirects allowed, conditionally when the cache holds a map of that
// source; checks it (DecodeCloudMap) and caches it. With map not null the
// decoded map comes back there on Fetched (and on NotModified, the cached
// one). what gets one line of what was done or went wrong. stop may end
// the transfer (a process ending). Writes the record in every case but
// NotDue.
FetchResult FetchClouds(const CloudsHome& home, const std::string& source, bool force, const Limits& limits,
                        bool (*stop)(), CloudMap* map, std::string* what);

// The cached map, decoded, its time the fetch's (or the file's record); false
// with why when there is none that reads.
bool LoadCachedClouds(const CloudsHome& home, CloudMap* map, std::string* why);

// A few lines on the cache: the map's age and source, the last failure, the
// next try.
std::string StatusText(const CloudsHome& home);

}  // namespace clouds

#endif
