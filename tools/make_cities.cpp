// make_cities - the built-in cities and the zone rules the Windows home
// carries, from the tz database (public domain).
//
//   make_cities ZONEINFO CITIES.inc ZONES.inc
//
// ZONEINFO is a compiled tz database folder (Debian's tzdata:
// /usr/share/zoneinfo) with zone1970.tab, zone.tab and tzdata.zi. The cities
// are the principal places of zone1970.tab (one a zone) and of zone.tab (one
// a country's zone, some of them links), named after their zones
// ("America/Sao_Paulo" is "Sao Paulo"), and a short list of large cities and
// capitals that no zone is named after, kept below with their places. The
// zone rules are each used zone's compiled file cut to the transitions from
// 1970 to 2037, with the POSIX rule for the instants after. Prints its
// figures; the same input gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/portable/zone_rules.h"

namespace {

struct Place {
    std::string name;
    double latitude, longitude;  // degrees, north and east positive
    std::string zone;
};

// Large cities and capitals that no zone is named after, each in the zone
// that holds it; places to a hundredth of a degree.
const Place ExtraPlaces[] = {
    {"Washington", 38.90, -77.04, "America/New_York"},
    {"Boston", 42.36, -71.06, "America/New_York"},
    {"Miami", 25.77, -80.19, "America/New_York"},
    {"Atlanta", 33.75, -84.39, "America/New_York"},
    {"Houston", 29.76, -95.37, "America/Chicago"},
    {"Dallas", 32.78, -96.80, "America/Chicago"},
    {"San Francisco", 37.77, -122.42, "America/Los_Angeles"},
    {"Seattle", 47.61, -122.33, "America/Los_Angeles"},
    {"Ottawa", 45.42, -75.70, "America/Toronto"},
    {"Montreal", 45.50, -73.57, "America/Toronto"},
    {"Brasilia", -15.79, -47.88, "America/Sao_Paulo"},
    {"Rio de Janeiro", -22.91, -43.17, "America/Sao_Paulo"},
    {"Beijing", 39.90, 116.41, "Asia/Shanghai"},
    {"Guangzhou", 23.13, 113.26, "Asia/Shanghai"},
    {"Shenzhen", 22.54, 114.06, "Asia/Shanghai"},
    {"Chongqing", 29.56, 106.55, "Asia/Shanghai"},
    {"New Delhi", 28.61, 77.21, "Asia/Kolkata"},
    {"Mumbai", 19.08, 72.88, "Asia/Kolkata"},
    {"Bangalore", 12.97, 77.59, "Asia/Kolkata"},
    {"Chennai", 13.08, 80.27, "Asia/Kolkata"},
    {"Osaka", 34.69, 135.50, "Asia/Tokyo"},
    {"Canberra", -35.28, 149.13, "Australia/Sydney"},
    {"Islamabad", 33.68, 73.05, "Asia/Karachi"},
    {"Lahore", 31.55, 74.34, "Asia/Karachi"},
    {"Abuja", 9.08, 7.40, "Africa/Lagos"},
    {"Ankara", 39.93, 32.86, "Europe/Istanbul"},
    {"Saint Petersburg", 59.94, 30.31, "Europe/Moscow"},
    {"Alexandria", 31.20, 29.92, "Africa/Cairo"},
    {"Pretoria", -25.75, 28.19, "Africa/Johannesburg"},
    {"Cape Town", -33.92, 18.42, "Africa/Johannesburg"},
    {"Wellington", -41.29, 174.78, "Pacific/Auckland"},
    {"Milan", 45.46, 9.19, "Europe/Rome"},
    {"Barcelona", 41.39, 2.17, "Europe/Madrid"},
    {"Munich", 48.14, 11.58, "Europe/Berlin"},
    {"Hamburg", 53.55, 9.99, "Europe/Berlin"},
    {"Frankfurt", 50.11, 8.68, "Europe/Berlin"},
    {"Geneva", 46.20, 6.14, "Europe/Zurich"},
    {"Edinburgh", 55.95, -3.19, "Europe/London"},
    {"Manchester", 53.48, -2.24, "Europe/London"},
    {"Quito", -0.18, -78.47, "America/Guayaquil"},
    {"Rabat", 34.02, -6.83, "Africa/Casablanca"},
    {"Hanoi", 21.03, 105.85, "Asia/Bangkok"},
    {"Ho Chi Minh City", 10.82, 106.63, "Asia/Ho_Chi_Minh"},
    {"Surabaya", -7.25, 112.75, "Asia/Jakarta"},
};

// The cities shown when the user names none: about one a zone band where
// there is land, the largest of each band, spaced so that their labels do
// not crowd a map 1920 pixels wide.
const char* const DefaultNames[] = {
    "Honolulu",   "Anchorage",  "Los Angeles", "Denver",      "Mexico City", "Chicago",
    "New York",   "Lima",       "Halifax",     "Sao Paulo",   "Buenos Aires", "Nuuk",
    "Azores",     "Reykjavik",  "London",      "Lagos",       "Cairo",       "Johannesburg",
    "Moscow",     "Nairobi",    "Tehran",      "Dubai",       "Karachi",     "Kolkata",
    "Dhaka",      "Bangkok",    "Jakarta",     "Shanghai",    "Tokyo",       "Perth",
    "Sydney",     "Vladivostok", "Noumea",     "Auckland",
};

// "+DDMM[SS]" with degreeDigits of degrees, in degrees.
bool Iso6709Part(const std::string& text, int degreeDigits, double* value) {
    const size_t n = text.size();
    if (n != size_t(1 + degreeDigits + 2) && n != size_t(1 + degreeDigits + 4)) return false;
    if (text[0] != '+' && text[0] != '-') return false;
    if (text.find_first_not_of("0123456789", 1) != std::string::npos) return false;
    const double d = std::atof(text.substr(1, size_t(degreeDigits)).c_str());
    const double m = std::atof(text.substr(size_t(1 + degreeDigits), 2).c_str());
    const double s = n > size_t(3 + degreeDigits) ? std::atof(text.substr(size_t(3 + degreeDigits)).c_str()) : 0;
    *value = (text[0] == '-' ? -1 : 1) * (d + m / 60 + s / 3600);
    return true;
}

// A zone's place name: its last part, underscores as spaces.
std::string NameOfZone(const std::string& zone) {
    std::string name = zone.substr(zone.rfind('/') + 1);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// The rows of a zone table (country codes, coordinates, zone).
bool ReadZoneTable(const std::string& path, std::vector<Place>* places) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string codes, coordinates, zone;
        if (!std::getline(fields, codes, '\t') || !std::getline(fields, coordinates, '\t') ||
            !std::getline(fields, zone, '\t')) {
            continue;
        }
        const size_t sign = coordinates.find_first_of("+-", 1);
        Place place;
        if (sign == std::string::npos || !Iso6709Part(coordinates.substr(0, sign), 2, &place.latitude) ||
            !Iso6709Part(coordinates.substr(sign), 3, &place.longitude)) {
            std::fprintf(stderr, "%s: bad coordinates %s\n", path.c_str(), coordinates.c_str());
            return false;
        }
        place.zone = zone;
        place.name = NameOfZone(zone);
        places->push_back(place);
    }
    return true;
}

bool ReadZoneFile(const std::string& path, zones::ZoneRules* rules) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return zones::ParseZoneFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
}

// A C string literal.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string TzdataVersion(const std::string& zoneinfo) {
    std::ifstream in(zoneinfo + "/tzdata.zi");
    std::string line;
    if (in && std::getline(in, line) && line.rfind("# version ", 0) == 0) return line.substr(10);
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_cities ZONEINFO CITIES.inc ZONES.inc\n");
        return 2;
    }
    const std::string zoneinfo = argv[1];
    std::vector<Place> rows;
    if (!ReadZoneTable(zoneinfo + "/zone1970.tab", &rows) || !ReadZoneTable(zoneinfo + "/zone.tab", &rows)) {
        std::fprintf(stderr, "make_cities: cannot read the zone tables in %s\n", zoneinfo.c_str());
        return 1;
    }
    // One city a zone, zone1970.tab's place first; then the extra places.
    std::vector<Place> cities;
    std::set<std::string> zonesSeen;
    for (const Place& p : rows) {
        if (zonesSeen.insert(p.zone).second) cities.push_back(p);
    }
    for (const Place& p : ExtraPlaces) cities.push_back(p);

    // Names must be unique: a clash is named with its zone's region.
    std::map<std::string, int> uses;
    for (const Place& p : cities) uses[p.name]++;
    for (Place& p : cities) {
        if (uses[p.name] > 1) {
            const size_t slash = p.zone.find('/');
            const size_t last = p.zone.rfind('/');
            std::string region = last != slash ? p.zone.substr(slash + 1, last - slash - 1) : p.zone.substr(0, slash);
            std::replace(region.begin(), region.end(), '_', ' ');
            p.name += " (" + region + ")";
        }
    }
    std::sort(cities.begin(), cities.end(), [](const Place& a, const Place& b) { return a.name < b.name; });

    // The rules of every zone used, 1970 to 2037.
    const int64_t from = 0, until = 2145916800;  // 1970-01-01, 2038-01-01 UTC
    std::map<std::string, zones::ZoneRules> rules;
    for (const Place& p : cities) {
        if (rules.count(p.zone)) continue;
        zones::ZoneRules full;
        if (!ReadZoneFile(zoneinfo + "/" + p.zone, &full)) {
            std::fprintf(stderr, "make_cities: cannot read the zone file of %s\n", p.zone.c_str());
            return 1;
        }
        zones::ZoneRules cut;
        zones::ZoneKind initial;
        zones::KindAtInstant(full, from, &initial);
        std::map<int, int> kindIndex;
        auto indexOf = [&](const zones::ZoneKind& k) {
            for (size_t i = 0; i < cut.kinds.size(); i++) {
                if (cut.kinds[i].offset == k.offset && cut.kinds[i].daylight == k.daylight &&
                    cut.kinds[i].abbreviation == k.abbreviation) {
                    return int(i);
                }
            }
            cut.kinds.push_back(k);
            return int(cut.kinds.size() - 1);
        };
        cut.initialKind = indexOf(initial);
        // Through 2037, and the first change after it, so that the POSIX
        // rule takes over only where the file's own changes end (or after
        // 2037: some zones' files list changes to 2087 that the rule only
        // approximates).
        for (size_t i = 0; i < full.times.size(); i++) {
            if (full.times[i] <= from) continue;
            cut.times.push_back(full.times[i]);
            cut.kindAt.push_back(uint8_t(indexOf(full.kinds[full.kindAt[i]])));
            if (full.times[i] >= until) break;
        }
        cut.rule = full.rule;
        rules[p.zone] = cut;
    }

    // The cities.
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    const std::string version = TzdataVersion(zoneinfo);
    std::fprintf(out, "// Generated by tools/make_cities from the tz database %s (public domain).\n"
                      "// Do not edit: regenerate instead.\n\n", version.c_str());
    std::fprintf(out, "const City BuiltInCities[] = {\n");
    for (const Place& p : cities) {
        std::fprintf(out, "    {%s, %.4f, %.4f, %s},\n", Quoted(p.name).c_str(), p.latitude, p.longitude,
                     Quoted(p.zone).c_str());
    }
    std::fprintf(out, "};\n\nconst int DefaultCityIndices[] = {\n");
    int defaults = 0;
    for (const char* name : DefaultNames) {
        auto at = std::find_if(cities.begin(), cities.end(), [&](const Place& p) { return p.name == name; });
        if (at == cities.end()) {
            std::fprintf(stderr, "make_cities: default city %s is not in the list\n", name);
            return 1;
        }
        std::fprintf(out, "    %d,  // %s\n", int(at - cities.begin()), name);
        defaults++;
    }
    std::fprintf(out, "};\n");
    std::fclose(out);

    // The zone rules.
    out = std::fopen(argv[3], "w");
    if (!out) return 1;
    std::fprintf(out, "// Generated by tools/make_cities from the tz database %s (public domain):\n"
                      "// each zone's transitions from 1970 to 2037 and the POSIX rule after.\n"
                      "// Do not edit: regenerate instead.\n\n", version.c_str());
    std::string kindsText, timesText, timeKindsText, zonesText;
    size_t kindCount = 0, timeCount = 0;
    for (const auto& [zone, r] : rules) {
        char line[256];
        std::snprintf(line, sizeof line, "    {%s, %s, %zu, %zu, %zu, %zu, %d},\n", Quoted(zone).c_str(),
                      Quoted(r.rule).c_str(), kindCount, r.kinds.size(), timeCount, r.times.size(),
                      r.initialKind);
        zonesText += line;
        for (const zones::ZoneKind& k : r.kinds) {
            std::snprintf(line, sizeof line, "    {%d, %d, %s},\n", k.offset, k.daylight ? 1 : 0,
                          Quoted(k.abbreviation).c_str());
            kindsText += line;
        }
        for (size_t i = 0; i < r.times.size(); i++) {
            std::snprintf(line, sizeof line, "%lld,%s", static_cast<long long>(r.times[i]),
                          (timeCount + i) % 8 == 7 ? "\n" : " ");
            timesText += line;
            std::snprintf(line, sizeof line, "%d,%s", r.kindAt[i], (timeCount + i) % 32 == 31 ? "\n" : " ");
            timeKindsText += line;
        }
        kindCount += r.kinds.size();
        timeCount += r.times.size();
    }
    std::fprintf(out, "const TableKind TableKinds[] = {\n%s};\n\n", kindsText.c_str());
    std::fprintf(out, "const int64_t TableTimes[] = {\n%s\n};\n\n", timesText.c_str());
    std::fprintf(out, "const uint8_t TableTimeKinds[] = {\n%s\n};\n\n", timeKindsText.c_str());
    std::fprintf(out, "const TableZone TableZones[] = {\n%s};\n", zonesText.c_str());
    std::fclose(out);

    std::printf("Cities (tools/make_cities, tz database %s)\n", version.c_str());
    std::printf("  cities: %zu (%zu from the zone tables, %zu extra), %d by default\n", cities.size(),
                cities.size() - std::size(ExtraPlaces), std::size(ExtraPlaces), defaults);
    std::printf("  zones: %zu, kinds of time: %zu, transitions 1970-2037: %zu\n", rules.size(), kindCount,
                timeCount);
    return 0;
}
