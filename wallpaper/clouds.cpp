// clouds.cpp - the live cloud map: source, schedule, transfer, cache.
//
// The cache is two files in the home's cache folder: the picture as it
// came (clouds.jpg or clouds.png) and clouds.record, lines of key=value:
// its source, its validators (ETag, Last-Modified), when it was fetched,
// the last try and its failure, and the installation's moment after each
// mark. The picture is written before the record, each whole or not at
// all, so the record never names a picture that is not there.
#include "wallpaper/clouds.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace clouds {

namespace {

constexpr const char* RecordName = "clouds.record";

// The last try of this process (Unix seconds): where the record cannot be
// written (a cache that cannot be written), it still keeps the tries apart.
std::atomic<int64_t> TriedInProcess{0};
constexpr size_t RecordLimit = 16384;  // bytes; the record is a few lines

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The host of an http(s) URL, lower case, without the port and the
// brackets of an IPv6 address; empty when there is none.
std::string HostOf(const std::string& url, size_t schemeLength) {
    const size_t start = schemeLength;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    if (authority.find('@') != std::string::npos) return "";  // no user names: they hide the host
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? "" : Lower(authority.substr(1, close - 1));
    }
    const size_t colon = authority.find(':');
    return Lower(colon == std::string::npos ? authority : authority.substr(0, colon));
}

bool IsLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.x.y.z, written as four decimal numbers.
    unsigned a, b, c, d;
    char tail;
    return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 && b < 256 &&
           c < 256 && d < 256;
}

bool Printable(const std::string& s) {
    for (unsigned char c : s)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

std::string FolderPath(const CloudsHome& home, const std::string& folder, const char* name) {
    return folder + home.separator + name;
}

std::string ValueOf(const std::string& text, const char* key) {
    const std::string prefix = std::string(key) + "=";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return "";
}

int64_t NumberOf(const std::string& text, const char* key, int64_t fallback) {
    const std::string v = ValueOf(text, key);
    if (v.empty()) return fallback;
    char* end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    return end != nullptr && *end == 0 ? int64_t(n) : fallback;
}

// A value kept on one line: line ends and other controls dropped.
std::string OneLine(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7F) out += char(c);
    return out;
}

std::string UtcText(int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
#else
    gmtime_r(&t, &utc);
#endif
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

// The kind of a picture by its first bytes: its cache name.
const char* CacheNameOf(const uint8_t* bytes, size_t size) {
    return size >= 8 && std::memcmp(bytes, "\x89PNG", 4) == 0 ? "clouds.png" : "clouds.jpg";
}

struct Failure {
    std::string kind, line;
};

Failure TransferFailure(const plat::FetchReply& reply, const std::string& host) {
    switch (reply.outcome) {
    case plat::FetchOutcome::NoNetwork: return {"network", "cannot reach " + host + ": " + reply.error};
    case plat::FetchOutcome::NameNotFound: return {"name", "cannot find " + host + ": " + reply.error};
    case plat::FetchOutcome::SecureFailed: return {"tls", "no secure connection to " + host + ": " + reply.error};
    case plat::FetchOutcome::TimedOut: return {"timeout", host + " took too long: " + reply.error};
    case plat::FetchOutcome::TooLarge: return {"size", "the cloud map from " + host + " is larger than 32 MB"};
    case plat::FetchOutcome::Stopped: return {"stopped", "the transfer was stopped"};
    default: return {"transfer", "the transfer from " + host + " failed: " + reply.error};
    }
}

}  // namespace

// DefaultSource - the default source's picture for the largest map drawn.
std::string DefaultSource(int largestMapWidth) {
    char url[160];
    std::snprintf(url, sizeof url, DefaultSourcePattern, largestMapWidth > 2048 ? "4096x2048" : "2048x1024");
    return url;
}

std::string SourceFor(const std::string& configured, int largestMapWidth) {
    return configured.empty() ? DefaultSource(largestMapWidth) : configured;
}

// UrlAllowed - whether a URL may be fetched.
bool UrlAllowed(const std::string& url, std::string* why) {
    const std::string lower = Lower(url.substr(0, 8));
    if (!Printable(url) || url.size() > 2000) {
        *why = "the address has spaces or control characters, or is too long";
        return false;
    }
    if (lower.rfind("https://", 0) == 0) {
        if (HostOf(url, 8).empty()) {
            *why = "the address names no host";
            return false;
        }
        return true;
    }
    if (lower.rfind("http://", 0) == 0) {
        if (IsLoopback(HostOf(url, 7))) return true;
        *why = "only https:// addresses are fetched (http:// only from this computer)";
        return false;
    }
    *why = "not an https:// address";
    return false;
}

bool ReadRecord(const CloudsHome& home, Record* record) {
    *record = Record{};
    std::string folder, why, text;
    if (!home.cacheFolder(&folder, &why)) return false;
    if (!home.readFile(FolderPath(home, folder, RecordName), RecordLimit, &text, &why)) return false;
    record->source = ValueOf(text, "source");
    record->file = ValueOf(text, "file");
    if (record->file != "clouds.jpg" && record->file != "clouds.png") record->file.clear();
    record->etag = ValueOf(text, "etag");
    record->lastModified = ValueOf(text, "last-modified");
    record->fetched = NumberOf(text, "fetched", 0);
    record->tried = NumberOf(text, "tried", 0);
    record->offset = NumberOf(text, "offset", -1);
    if (record->offset < 1 || record->offset >= SpreadSeconds) record->offset = -1;
    record->failure = ValueOf(text, "failure");
    return true;
}

bool WriteRecord(const CloudsHome& home, const Record& record, std::string* why) {
    std::string folder;
    if (!home.cacheFolder(&folder, why)) return false;
    std::string text = "# Terralume's cloud map: where it came from and when\n";
    text += "source=" + OneLine(record.source) + "\n";
    text += "file=" + OneLine(record.file) + "\n";
    text += "etag=" + OneLine(record.etag) + "\n";
    text += "last-modified=" + OneLine(record.lastModified) + "\n";
    text += "fetched=" + std::to_string(record.fetched) + "\n";
    text += "tried=" + std::to_string(record.tried) + "\n";
    text += "offset=" + std::to_string(record.offset) + "\n";
    text += "failure=" + OneLine(record.failure) + "\n";
    return home.writeFile(FolderPath(home, folder, RecordName), text.data(), text.size(), why);
}

// NextFetchSeconds - when the next try falls due.
//
// Given:
//    record  the last try (tried, Unix seconds; 0 never) and the
//            installation's offset, seconds after each mark (1..1799)
//
// Returned (function value):
//            Unix seconds: the first moment k * 10800 + offset (every third
//            hour of UTC) at least 10800 s after the last try; 0 when
//            never tried
int64_t NextFetchSeconds(const Record& record) {
    if (record.tried <= 0) return 0;
    const int64_t offset = record.offset > 0 ? record.offset : SpreadSeconds / 2;
    const int64_t earliest = record.tried + FetchEverySeconds;
    int64_t k = (earliest - offset) / FetchEverySeconds;
    if (k * FetchEverySeconds + offset < earliest) ++k;
    return k * FetchEverySeconds + offset;
}

// FetchClouds - the map fetched, checked and cached.
//
// Notes:
//    1. Each hop is one plat::FetchUrl with what is left of the whole
//       limit; a redirect (301, 302, 303, 307, 308) is followed only to an
//       address UrlAllowed takes, at most MaxRedirects times. The request
//       carries the cache's validators when the cache holds a map of this
//       source, so an unchanged map comes back as 304 with no body.
//    2. A body is cached only when DecodeCloudMap takes it: the limits on
//       its size and shape, and a whole decode.
FetchResult FetchClouds(const CloudsHome& home, const std::string& source, bool force, const Limits& limits,
                        bool (*stop)(), CloudMap* map, std::string* what) {
    Record record;
    ReadRecord(home, &record);
    record.tried = std::max(record.tried, TriedInProcess.load());
    const int64_t start = home.unixSecondsNow();
    if (!force && record.tried > 0 && start < NextFetchSeconds(record)) {
        *what = "not due until " + UtcText(NextFetchSeconds(record));
        return FetchResult::NotDue;
    }
    if (record.offset < 0) record.offset = 1 + int64_t(home.random() % uint32_t(SpreadSeconds - 1));
    record.tried = start;
    TriedInProcess = start;
    std::string folder, why;
    auto fail = [&](const std::string& line) {
        record.failure = line;
        std::string ignored;
        WriteRecord(home, record, &ignored);
        *what = line;
        return FetchResult::Failed;
    };
    if (!home.cacheFolder(&folder, &why)) {
        *what = "the cache folder cannot be made: " + why;
        return FetchResult::Failed;
    }
    if (!UrlAllowed(source, &why)) return fail(OneLine(source) + ": " + why);
    const bool same = record.source == source && !record.file.empty();
    std::string url = source;
    for (int hop = 0;; ++hop) {
        const std::string host = HostOf(url, Lower(url).rfind("https://", 0) == 0 ? 8 : 7);
        const int64_t used = home.unixSecondsNow() - start;
        const int left = int(limits.wholeSeconds - used);
        if (left <= 0) return fail(host + " took too long");
        plat::FetchRequest request{url.c_str(),
                                   home.userAgent,
                                   same && !record.etag.empty() ? record.etag.c_str() : nullptr,
                                   same && !record.lastModified.empty() ? record.lastModified.c_str() : nullptr,
                                   limits.maxBytes,
                                   limits.connectSeconds,
                                   left,
                                   stop};
        plat::FetchReply reply;
        plat::FetchUrl(request, &reply);
        if (reply.outcome != plat::FetchOutcome::Answered) {
            const Failure f = TransferFailure(reply, host);
            std::free(reply.body);
            return fail(f.line);
        }
        const int status = reply.status;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            std::free(reply.body);
            const std::string target = reply.location;
            if (target.empty()) return fail(host + " redirected to no address");
            if (hop >= MaxRedirects) return fail(host + " redirected more than 3 times");
            if (!UrlAllowed(target, &why)) return fail(host + " redirected to " + OneLine(target) + ": " + why);
            url = target;
            continue;
        }
        if (status == 304) {
            std::free(reply.body);
            if (!same) return fail(host + " answered 304 to a request without validators");
            record.failure.clear();
            if (!WriteRecord(home, record, &why)) {
                *what = "the cache cannot be written: " + why;
                return FetchResult::Failed;
            }
            *what = "the cloud map is current (not modified since " + UtcText(record.fetched) + ")";
            if (map != nullptr) LoadCachedClouds(home, map, &why);
            return FetchResult::NotModified;
        }
        if (status != 200) {
            std::free(reply.body);
            return fail(host + " answered HTTP " + std::to_string(status));
        }
        CloudMap decoded;
        const CloudMapFault fault = DecodeCloudMap(reply.body, reply.bodySize, &decoded);
        if (fault != CloudMapFault::None) {
            std::free(reply.body);
            return fail(std::string("the cloud map from ") + host + " " + CloudMapFaultText(fault));
        }
        const char* name = CacheNameOf(reply.body, reply.bodySize);
        const bool written =
            home.writeFile(FolderPath(home, folder, name), reply.body, reply.bodySize, &why);
        std::free(reply.body);
        if (!written) {
            FreeCloudMap(&decoded);
            return fail("the cloud map cannot be cached: " + why);
        }
        const std::string old = record.file;
        record.source = source;
        record.file = name;
        record.etag = reply.etag;
        record.lastModified = reply.lastModified;
        record.fetched = home.unixSecondsNow();
        record.failure.clear();
        if (!WriteRecord(home, record, &why)) {
            FreeCloudMap(&decoded);
            *what = "the cache cannot be written: " + why;
            return FetchResult::Failed;
        }
        if (!old.empty() && old != name) home.removeFile(FolderPath(home, folder, old.c_str()));
        decoded.time = record.fetched;
        decoded.source = source;
        char size[40];
        std::snprintf(size, sizeof size, "%dx%d", decoded.width, decoded.height);
        *what = std::string("fetched a new cloud map (") + size + ") from " + host;
        if (map != nullptr) {
            FreeCloudMap(map);
            *map = std::move(decoded);
        } else {
            FreeCloudMap(&decoded);
        }
        return FetchResult::Fetched;
    }
}

// LoadCachedClouds - the cached map.
bool LoadCachedClouds(const CloudsHome& home, CloudMap* map, std::string* why) {
    Record record;
    if (!ReadRecord(home, &record) || record.file.empty() || record.fetched <= 0) {
        *why = "no cloud map is cached";
        return false;
    }
    std::string folder, bytes;
    if (!home.cacheFolder(&folder, why)) return false;
    if (!home.readFile(FolderPath(home, folder, record.file.c_str()), MaxCloudMapBytes, &bytes, why)) return false;
    const CloudMapFault fault = DecodeCloudMap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), map);
    if (fault != CloudMapFault::None) {
        *why = std::string("the cached cloud map ") + CloudMapFaultText(fault);
        return false;
    }
    map->time = record.fetched;
    map->source = record.source;
    return true;
}

// StatusText - the cache in a few lines.
std::string StatusText(const CloudsHome& home) {
    Record record;
    const bool have = ReadRecord(home, &record);
    const int64_t now = home.unixSecondsNow();
    std::string text;
    if (have && !record.file.empty() && record.fetched > 0) {
        char age[64];
        std::snprintf(age, sizeof age, "%.1f hours", double(now - record.fetched) / 3600.0);
        text += "map: fetched " + UtcText(record.fetched) + ", " + age + " old";
        const double hours = double(now - record.fetched) / 3600.0;
        if (hours > CloudFadeEndHours) text += " (too old: not shown)";
        else if (hours > CloudFadeStartHours) text += " (old: shown fading)";
        text += "\nsource: " + record.source + "\n";
    } else {
        text += "map: none cached\n";
    }
    if (have && !record.failure.empty()) text += "last failure: " + record.failure + " (" + UtcText(record.tried) + ")\n";
    if (have && record.tried > 0) text += "next try: " + UtcText(NextFetchSeconds(record)) + "\n";
    return text;
}

}  // namespace clouds
