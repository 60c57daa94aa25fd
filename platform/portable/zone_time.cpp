// zone_time.cpp - local time in any zone of the tz database, from the
// system's compiled zone files (TZDIR, else /usr/share/zoneinfo), read here
// rather than through the C library: localtime_r knows one zone at a time,
// the one TZ names, and changing TZ under other threads is not safe.
//
// Each zone's rules are read once and kept; a zone that cannot be read is
// remembered as such. Zone names are checked before they become a path: a
// name is one or more parts of letters, digits, '_', '-' and '+', separated
// by '/', none of them "." or "..".
#include "platform/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "platform/portable/zone_rules.h"

namespace {

constexpr size_t MaxZoneFileBytes = 1 << 20;  // real ones are below 4 KB
constexpr size_t MaxZonesKept = 2048;

std::mutex ZoneCacheLock;
std::map<std::string, zones::ZoneRules> ZoneCache;  // an empty record: unreadable

std::string ZoneFolder() {
    const char* folder = std::getenv("TZDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/usr/share/zoneinfo";
}

// A zone's rules from its file; empty rules when it cannot be read.
zones::ZoneRules ReadZone(const std::string& name) {
    zones::ZoneRules rules;
    const std::string path = ZoneFolder() + "/" + name;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) > MaxZoneFileBytes) {
        return rules;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    bytes.resize(size_t(info.st_size));
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return rules;
    if (!zones::ParseZoneFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &rules)) {
        return zones::ZoneRules{};
    }
    return rules;
}

}  // namespace

namespace plat {

bool GetZoneTimeInformation(const char* zone, int64_t unixSeconds, ZoneTimeInfo* info) {
    if (info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    if (zone == nullptr || !zones::ValidZoneName(zone)) return false;
    zones::ZoneKind kind;
    {
        std::lock_guard<std::mutex> hold(ZoneCacheLock);
        auto at = ZoneCache.find(zone);
        if (at == ZoneCache.end()) {
            if (ZoneCache.size() >= MaxZonesKept) ZoneCache.clear();
            at = ZoneCache.emplace(zone, ReadZone(zone)).first;
        }
        if (!zones::KindAtInstant(at->second, unixSeconds, &kind)) return false;
    }
    info->offsetSeconds = kind.offset;
    info->daylight = kind.daylight ? 1 : 0;
    std::snprintf(info->abbreviation, sizeof info->abbreviation, "%s", kind.abbreviation.c_str());
    return true;
}

bool GetLocalZoneName(char* out, size_t size) {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    std::string name;
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && tz[0] != '\0') {
        name = tz[0] == ':' ? tz + 1 : tz;
        const size_t at = name.find("zoneinfo/");
        if (at != std::string::npos) name = name.substr(at + 9);
    } else {
        std::ifstream file("/etc/timezone");
        if (!(file && std::getline(file, name))) name.clear();
        if (name.empty()) {
            char link[512];
            const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
            if (n > 0) {
                link[n] = '\0';
                const char* at = std::strstr(link, "zoneinfo/");
                if (at) name = at + 9;
            }
        }
    }
    if (name.empty() || !zones::ValidZoneName(name.c_str()) || name.size() + 1 > size) return false;
    std::snprintf(out, size, "%s", name.c_str());
    return true;
}

}  // namespace plat
