// home_zone.cpp - `--centre home`: the longitude of the local time zone's
// principal place, from the tz database's zone1970.tab.
#include "platform/linux/wallpaper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line) && !line.empty()) return line;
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
//              or the file is unknown
double ZoneLongitude(const std::string& zoneName, const std::string& tzdir) {
    if (zoneName.empty()) return NAN;
    std::string zone = zoneName;
    for (int pass = 0; pass < 2; ++pass) {
        std::ifstream table(tzdir + "/zone1970.tab");
        std::string line;
        while (table && std::getline(table, line)) {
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
        std::ifstream source(tzdir + "/tzdata.zi");
        std::string target;
        while (source && std::getline(source, line)) {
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
