// home_zone.cpp - `--centre home`: the longitude of the local time zone's
// principal place, from the tz database's zone1970.tab.
#include "platform/linux/wallpaper.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// "+DDMM[SS]" or "+DDDMM[SS]" (degrees digits wide) in degrees; NaN when
// malformed.
double Iso6709(const std::string& text, int degreeDigits) {
    const size_t length = text.size();
    if ((length != size_t(1 + degreeDigits + 2) && length != size_t(1 + degreeDigits + 4)) ||
        (text[0] != '+' && text[0] != '-') || text.find_first_not_of("0123456789", 1) != std::string::npos) {
        return NAN;
    }
    const double degrees = std::atof(text.substr(1, size_t(degreeDigits)).c_str());
    const double minutes = std::atof(text.substr(size_t(1 + degreeDigits), 2).c_str());
    const double seconds = length > size_t(1 + degreeDigits + 2) ? std::atof(text.substr(size_t(3 + degreeDigits)).c_str()) : 0;
    const double value = degrees + minutes / 60 + seconds / 3600;
    return text[0] == '-' ? -value : value;
}

constexpr size_t TableLimit = 4 << 20;  // bytes: zone1970.tab is some 20 KB, tzdata.zi some 110 KB

// A file of the tz database read whole, once: a regular file of at most
// TableLimit bytes, opened without blocking (a FIFO in its place is neither
// waited for nor read, a device is not read) and checked again once open.
// Empty when it is anything else.
std::string ReadTable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > off_t(TableLimit)) return "";
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[16384];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, size_t(n));
        ok = text.size() <= TableLimit;  // one that grows while it is read
    }
    close(fd);
    return ok ? text : std::string();
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// LocalZoneName - the local time zone's name in the tz database.
//
// Returned (function value):
//    TZ when it names a zone ("Europe/Berlin" or ":Europe/Berlin"); else
//    /etc/timezone's first line; else what /etc/localtime links to, after
//    "zoneinfo/"; else empty
std::string LocalZoneName() {
    if (const char* tz = Env("TZ")) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        const size_t at = name.find("zoneinfo/");
        if (at != std::string::npos) name = name.substr(at + 9);
        if (name.find('/') != std::string::npos && name[0] != '/') return name;
        if (name.find('/') == std::string::npos) return name;
    }
    const std::vector<std::string> timezone = Lines(ReadTable("/etc/timezone"));
    if (!timezone.empty() && !timezone[0].empty()) return timezone[0];
    char link[512];
    const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
    if (n > 0) {
        link[n] = '\0';
        const char* at = std::strstr(link, "zoneinfo/");
        if (at) return at + 9;
    }
    return std::string();
}

// ZoneLongitude - the longitude of a time zone's principal place.
//
// Given:
//    zoneName  the zone as the tz database names it (Europe/Berlin); a link
//              (Asia/Calcutta) is followed through tzdata.zi where there is one
//    tzdir     the zoneinfo folder (/usr/share/zoneinfo)
//
// Returned (function value):
//              degrees east, -180..180, from the zone's row of zone1970.tab
//              (ISO 6709 coordinates, the second column); NaN when the zone
//              or the file is unknown, or a file is no regular file of at
//              most TableLimit bytes (each is read once, without blocking)
double ZoneLongitude(const std::string& zoneName, const std::string& tzdir) {
    if (zoneName.empty()) return NAN;
    std::string zone = zoneName;
    const std::vector<std::string> table = Lines(ReadTable(tzdir + "/zone1970.tab"));
    std::vector<std::string> source;
    bool sourceRead = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& line : table) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string countries, coordinates, name;
            if (!std::getline(fields, countries, '\t') || !std::getline(fields, coordinates, '\t') ||
                !std::getline(fields, name, '\t')) {
                continue;
            }
            if (name != zone) continue;
            const size_t sign = coordinates.find_first_of("+-", 1);
            if (sign == std::string::npos) return NAN;
            return Iso6709(coordinates.substr(sign), 3);
        }
        // A link's target, from the compiled-source file "L TARGET LINK".
        if (!sourceRead) source = Lines(ReadTable(tzdir + "/tzdata.zi"));
        sourceRead = true;
        std::string target;
        for (const std::string& line : source) {
            std::istringstream words(line);
            std::string kind, to, from;
            if (words >> kind >> to >> from && kind == "L" && from == zone) {
                target = to;
                break;
            }
        }
        if (target.empty()) return NAN;
        zone = target;
    }
    return NAN;
}

}  // namespace desktop
