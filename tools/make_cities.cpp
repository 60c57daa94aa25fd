// make_cities - the built-in cities and the zone rules the Windows home
// carries, from the tz database and Natural Earth (both public domain).
//
//   make_cities ZONEINFO SOURCES CITIES.inc ZONES.inc
//
// ZONEINFO is a compiled tz database folder (Debian's tzdata:
// /usr/share/zoneinfo) with zone1970.tab, zone.tab and tzdata.zi; SOURCES
// is the folder tools/fetch-sources.sh fills, with Natural Earth's populated
// places and countries and the ISO country codes. The cities are the
// principal places of zone1970.tab (one a zone) and of zone.tab (one a
// country's zone, some of them links), named after their zones
// ("America/Sao_Paulo" is "Sao Paulo"), and Natural Earth's capitals and
// large cities that are not a zone's place already, each in its country's
// zone or the zone given below. The zone rules are each used zone's compiled
// file cut to the transitions from 1970 to 2037, with the POSIX rule for the
// instants after. Prints its figures; the same input gives the same bytes.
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

#include <nlohmann/json.hpp>

#include "platform/portable/zone_rules.h"
#include "tools/tool_shapefile.h"

namespace {

struct Place {
    std::string name;
    double latitude, longitude;  // degrees, north and east positive
    std::string zone;
    std::string country;  // ISO 3166 alpha-2 code; the zone table's first for a zone
};

struct PlaceZone {
    const char* name;
    const char* zone;
};

// Natural Earth's places in countries of more than one zone, each in the
// zone that holds it, checked by hand; the generator refuses a place of
// such a country that is missing here. Also the places whose country the
// map of countries does not give (disputed lands).
const PlaceZone PlaceZones[] = {
    {"Atlanta", "America/New_York"},
    {"Houston", "America/Chicago"},
    {"Miami", "America/New_York"},
    {"San Francisco", "America/Los_Angeles"},
    {"Washington", "America/New_York"},
    {"Ottawa", "America/Toronto"},
    {"Brasilia", "America/Sao_Paulo"},
    {"Rio de Janeiro", "America/Sao_Paulo"},
    {"Valparaiso", "America/Santiago"},
    {"Quito", "America/Guayaquil"},
    {"Nur-Sultan", "Asia/Almaty"},
    {"Beijing", "Asia/Shanghai"},
    {"Chengdu", "Asia/Shanghai"},
    {"Putrajaya", "Asia/Kuala_Lumpur"},
    {"Canberra", "Australia/Sydney"},
    {"Wellington", "Pacific/Auckland"},
    {"Hargeisa", "Africa/Mogadishu"},
    {"Pristina", "Europe/Belgrade"},
    {"Bir Lehlou", "Africa/El_Aaiun"},
    // Near a border or a coast, where the outlines are too coarse to say.
    {"Geneva", "Europe/Zurich"},            {"Hanoi", "Asia/Bangkok"},
    {"Islamabad", "Asia/Karachi"},          {"New Delhi", "Asia/Kolkata"},
    {"Mumbai", "Asia/Kolkata"},             {"Bengaluru", "Asia/Kolkata"},
    {"Cape Town", "Africa/Johannesburg"},   {"Bloemfontein", "Africa/Johannesburg"},
};

// Names mended: letters the source's Latin-1 table could not hold and
// stored as '?', and a name shortened for its label.
struct NameRepair {
    const char* from;
    const char* to;
};
const NameRepair NameRepairs[] = {
    {"?saka", "Osaka"},
    {"Chi?in?u", "Chisinau"},
    {"Washington, D.C.", "Washington"},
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

// The rows of a zone table (country codes, coordinates, zone), and the
// zones of each country code when countryZones is given.
bool ReadZoneTable(const std::string& path, std::vector<Place>* places,
                   std::map<std::string, std::set<std::string>>* countryZones) {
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
        place.country = codes.substr(0, 2);
        places->push_back(place);
        if (countryZones) (*countryZones)[place.country].insert(zone);
    }
    return true;
}

// The great-circle distance between two places, km.
double DistanceKm(double lat1, double lon1, double lat2, double lon2) {
    const double radian = 0.017453292519943295;
    const double h = std::pow(std::sin((lat2 - lat1) * radian / 2), 2) +
                     std::cos(lat1 * radian) * std::cos(lat2 * radian) * std::pow(std::sin((lon2 - lon1) * radian / 2), 2);
    return 2 * 6371.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

// A Latin-1 name in plain ASCII, as the zones name their places: accents
// dropped ("São Paulo" is "Sao Paulo"), runs of spaces made one.
std::string AsciiName(const std::string& latin1) {
    // Latin-1 0xC0..0xFF, in order.
    static const char* const Letters[64] = {
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
        "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y"};
    std::string out;
    for (unsigned char c : latin1) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        if (c >= 0xC0) out += Letters[c - 0xC0];
        else if (c >= 0x20 && c < 0x7F) out += char(c);
        else out += '?';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The ISO 3166 alpha-3 codes' alpha-2 codes, from iso-codes' table.
bool ReadCountryCodes(const std::string& path, std::map<std::string, std::string>* alpha2Of) {
    std::ifstream in(path);
    if (!in) return false;
    const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    if (table.is_discarded() || !table.contains("3166-1")) return false;
    for (const auto& entry : table["3166-1"]) {
        (*alpha2Of)[entry.value("alpha_3", "")] = entry.value("alpha_2", "");
    }
    return true;
}

// Natural Earth's populated places, each with the country whose outline
// holds it (empty when none does: small islands, disputed lands).
bool ReadNaturalEarthPlaces(const std::string& sources, std::vector<Place>* places) {
    std::vector<Shape> points, countries;
    std::vector<std::string> names, countryCodes;
    std::map<std::string, std::string> alpha2Of;
    if (!ReadShapes(sources + "/naturalearth_cities.shp", &points) ||
        !ReadDbfColumn(sources + "/naturalearth_cities.dbf", "name", &names) || names.size() != points.size() ||
        !ReadShapes(sources + "/naturalearth_lowres.shp", &countries) ||
        !ReadDbfColumn(sources + "/naturalearth_lowres.dbf", "iso_a3", &countryCodes) ||
        countryCodes.size() != countries.size() || !ReadCountryCodes(sources + "/iso_3166-1.json", &alpha2Of)) {
        std::fprintf(stderr, "make_cities: cannot read Natural Earth's places and countries in %s\n",
                     sources.c_str());
        return false;
    }
    for (size_t i = 0; i < points.size(); i++) {
        if (points[i].rings.empty()) continue;
        Place place;
        place.name = AsciiName(names[i]);
        for (const NameRepair& repair : NameRepairs) {
            if (place.name == repair.from) place.name = repair.to;
        }
        if (place.name.find('?') != std::string::npos) {
            std::fprintf(stderr, "make_cities: Natural Earth's %s has letters lost; repair its name\n",
                         place.name.c_str());
            return false;
        }
        const ShapePoint at = points[i].rings[0][0];
        place.longitude = at.x;
        place.latitude = at.y;
        for (size_t c = 0; c < countries.size(); c++) {
            if (ShapeContains(countries[c], at) && alpha2Of.count(countryCodes[c])) {
                place.country = alpha2Of[countryCodes[c]];
            }
        }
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
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_cities ZONEINFO SOURCES CITIES.inc ZONES.inc\n");
        return 2;
    }
    const std::string zoneinfo = argv[1], sources = argv[2];
    std::vector<Place> rows;
    std::map<std::string, std::set<std::string>> countryZones;
    // zone.tab gives each country its own zones (zone1970.tab shares
    // zones between countries of one clock).
    if (!ReadZoneTable(zoneinfo + "/zone1970.tab", &rows, nullptr) ||
        !ReadZoneTable(zoneinfo + "/zone.tab", &rows, &countryZones)) {
        std::fprintf(stderr, "make_cities: cannot read the zone tables in %s\n", zoneinfo.c_str());
        return 1;
    }
    // One city a zone, zone1970.tab's place first.
    std::vector<Place> cities;
    std::set<std::string> zonesSeen;
    for (const Place& p : rows) {
        if (zonesSeen.insert(p.zone).second) cities.push_back(p);
    }
    const size_t zoneCities = cities.size();

    // Then Natural Earth's places that are not a zone's place already
    // (within 25 km, or of the same name within 100 km), each in its
    // country's one zone or the zone given for it above.
    std::vector<Place> naturalEarth;
    if (!ReadNaturalEarthPlaces(sources, &naturalEarth)) return 1;
    std::set<std::string> zonesGivenUsed;
    int failures = 0;
    for (Place& p : naturalEarth) {
        bool known = false;
        for (size_t c = 0; c < zoneCities && !known; c++) {
            const double km = DistanceKm(p.latitude, p.longitude, cities[c].latitude, cities[c].longitude);
            known = km < 25 || (km < 100 && p.name == cities[c].name);
        }
        if (known) continue;
        const PlaceZone* given = nullptr;
        for (const PlaceZone& z : PlaceZones) {
            if (p.name == z.name) given = &z;
        }
        // The outlines are coarse: a place near a border may fall in its
        // neighbour's, so the country counts only where the nearest zone
        // place agrees.
        const Place* nearest = nullptr;
        for (size_t c = 0; c < zoneCities; c++) {
            if (!nearest || DistanceKm(p.latitude, p.longitude, cities[c].latitude, cities[c].longitude) <
                                DistanceKm(p.latitude, p.longitude, nearest->latitude, nearest->longitude)) {
                nearest = &cities[c];
            }
        }
        if (p.country.empty() || nearest->country != p.country) p.country = "";
        const std::set<std::string>* zones = p.country.empty() ? nullptr : &countryZones[p.country];
        if (given) {
            if (zones && !zones->count(given->zone)) {
                std::fprintf(stderr, "make_cities: %s is in %s, which has no zone %s\n", p.name.c_str(),
                             p.country.c_str(), given->zone);
                failures++;
            }
            p.zone = given->zone;
            zonesGivenUsed.insert(p.name);
        } else if (zones && zones->size() == 1) {
            p.zone = *zones->begin();
        } else {
            std::fprintf(stderr, "make_cities: Natural Earth's %s (%.2f, %.2f) is in %s: give its zone\n",
                         p.name.c_str(), p.latitude, p.longitude,
                         p.country.empty() ? "no country for certain" : (p.country + ", of several zones").c_str());
            failures++;
            continue;
        }
        cities.push_back(p);
    }
    for (const PlaceZone& z : PlaceZones) {
        if (!zonesGivenUsed.count(z.name)) {
            std::fprintf(stderr, "make_cities: the zone given for %s is not needed\n", z.name);
            failures++;
        }
    }
    if (failures) return 1;
    const size_t naturalEarthCities = cities.size() - zoneCities;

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
    std::FILE* out = std::fopen(argv[3], "w");
    if (!out) return 1;
    const std::string version = TzdataVersion(zoneinfo);
    std::fprintf(out, "// Generated by tools/make_cities from the tz database %s and Natural Earth's\n"
                      "// populated places (both public domain). Do not edit: regenerate instead.\n\n",
                 version.c_str());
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
    out = std::fopen(argv[4], "w");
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
    std::printf("  cities: %zu (%zu from the zone tables, %zu from Natural Earth's %zu places), %d by default\n",
                cities.size(), zoneCities, naturalEarthCities, naturalEarth.size(), defaults);
    std::printf("  zones: %zu, kinds of time: %zu, transitions 1970-2037: %zu\n", rules.size(), kindCount,
                timeCount);
    return 0;
}
