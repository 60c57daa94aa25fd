// cities.cpp - the built-in cities, name matching and the user's list.
//
// Names are compared folded: UTF-8 letters of Latin-1 and Latin Extended-A
// taken to their base letters, lower case, '_' as a space, runs of blanks as
// one, blanks at the ends dropped. Anything else (other scripts, bytes that
// begin no character) is compared as it stands.
#include "mapdata/cities.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

#include "resources/city_table.inc"

// Base letters of U+00C0..U+00FF and U+0100..U+017F, lower case; '*' for the
// two signs among them (multiplication, division), kept as they are.
const char Latin1Bases[] = "aaaaaaaceeeeiiiidnooooo*ouuuuyts"
                           "aaaaaaaceeeeiiiidnooooo*ouuuuyty";
const char LatinExtendedBases[] = "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiijjjjkkk"
                                  "llllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// The code point of the UTF-8 sequence at p and its length in *length;
// -1 (length 1) for a byte that begins no two-byte sequence.
int DecodeTwoByte(const unsigned char* p, int* length) {
    if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
        *length = 2;
        return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    }
    *length = 1;
    return -1;
}

std::string Folded(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    bool blank = false;
    while (*p) {
        int length = 1;
        char c = char(*p);
        if (*p >= 0x80) {
            const int code = DecodeTwoByte(p, &length);
            if (code >= 0xC0 && code <= 0xFF && Latin1Bases[code - 0xC0] != '*') {
                c = Latin1Bases[code - 0xC0];
            } else if (code >= 0x100 && code <= 0x17F) {
                c = LatinExtendedBases[code - 0x100];
            } else {
                // Not foldable: kept byte for byte.
                if (blank && !out.empty()) out += ' ';
                blank = false;
                out.append(reinterpret_cast<const char*>(p), size_t(length));
                p += length;
                continue;
            }
        }
        p += length;
        if (c == '_' || c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

// Blanks at both ends cut.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An entry shown in a warning: control bytes as '?', cut to a readable size.
std::string Shown(const std::string& entry) {
    std::string out = entry.substr(0, 80);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

// A number that is the whole field, finite and within [low, high].
bool ReadDegrees(const std::string& field, double low, double high, double* value) {
    const std::string text = Trimmed(field);
    if (text.empty() || text.size() > 32) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
    *value = v;
    return true;
}

ChosenCity FromBuiltIn(const City& city) {
    ChosenCity chosen;
    chosen.name = city.name;
    chosen.latitude = city.latitude;
    chosen.longitude = city.longitude;
    chosen.zone = city.zone;
    return chosen;
}

void Add(const ChosenCity& city, std::vector<ChosenCity>* cities) {
    if (int(cities->size()) >= MaxChosenCities) return;
    for (const ChosenCity& c : *cities) {
        if (c.name == city.name && c.zone == city.zone) return;
    }
    cities->push_back(city);
}

}  // namespace

int BuiltInCityCount() { return int(sizeof BuiltInCities / sizeof BuiltInCities[0]); }
const City& BuiltInCity(int index) { return BuiltInCities[index]; }
int DefaultCityCount() { return int(sizeof DefaultCityIndices / sizeof DefaultCityIndices[0]); }
const City& DefaultCity(int index) { return BuiltInCities[DefaultCityIndices[index]]; }

int FindCity(const char* name) {
    if (name == nullptr) return -1;
    const std::string wanted = Folded(name);
    if (wanted.empty()) return -1;
    for (int i = 0; i < BuiltInCityCount(); i++) {
        if (Folded(BuiltInCities[i].name) == wanted) return i;
    }
    return -1;
}

int CityOfZone(const char* zone) {
    if (zone == nullptr || *zone == '\0') return -1;
    const char* slash = std::strrchr(zone, '/');
    const std::string place = Folded(slash ? slash + 1 : zone);
    int any = -1;
    for (int i = 0; i < BuiltInCityCount(); i++) {
        if (std::strcmp(BuiltInCities[i].zone, zone) != 0) continue;
        // The place the zone is named after, a clash's "(Region)" aside.
        std::string name = Folded(BuiltInCities[i].name);
        const size_t bracket = name.find(" (");
        if (bracket != std::string::npos) name.resize(bracket);
        if (name == place) return i;
        if (any < 0) any = i;
    }
    return any;
}

void ParseCityList(const std::string& text, const std::string& homeZone, std::vector<ChosenCity>* cities,
                   std::vector<std::string>* warnings) {
    cities->clear();
    bool any = false;   // an entry other than blanks
    bool none = false;  // "none" was said
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        any = true;
        if (entry.size() > MaxCityEntryBytes) {
            if (warnings) warnings->push_back("a city entry is too long: \"" + Shown(entry) + "...\"");
            continue;
        }
        const std::string folded = Folded(entry.c_str());
        if (folded == "none") {
            none = true;
            continue;
        }
        if (folded == "default") {
            for (int i = 0; i < DefaultCityCount(); i++) Add(FromBuiltIn(DefaultCity(i)), cities);
            continue;
        }
        if (entry.find('|') != std::string::npos) {
            // Name|latitude|longitude|Zone
            std::vector<std::string> fields;
            size_t from = 0;
            while (true) {
                const size_t bar = entry.find('|', from);
                fields.push_back(entry.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
                if (bar == std::string::npos) break;
                from = bar + 1;
            }
            ChosenCity city;
            plat::ZoneTimeInfo probe;
            if (fields.size() == 4) {
                city.name = Trimmed(fields[0]);
                city.zone = Trimmed(fields[3]);
            }
            bool controls = false;
            for (char c : city.name) controls = controls || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            if (fields.size() != 4 || city.name.empty() || controls ||
                !ReadDegrees(fields[1], -90, 90, &city.latitude) ||
                !ReadDegrees(fields[2], -180, 180, &city.longitude)) {
                if (warnings) {
                    warnings->push_back("a city entry is not Name|latitude|longitude|Zone: \"" + Shown(entry) + "\"");
                }
                continue;
            }
            if (!plat::GetZoneTimeInformation(city.zone.c_str(), 0, &probe)) {
                if (warnings) {
                    warnings->push_back("unknown time zone \"" + Shown(city.zone) + "\" for the city \"" +
                                        Shown(city.name) + "\"");
                }
                continue;
            }
            Add(city, cities);
            continue;
        }
        const int index = FindCity(entry.c_str());
        if (index < 0) {
            if (warnings) warnings->push_back("unknown city \"" + Shown(entry) + "\"");
            continue;
        }
        Add(FromBuiltIn(BuiltInCities[index]), cities);
    }
    if (!any) {
        for (int i = 0; i < DefaultCityCount(); i++) Add(FromBuiltIn(DefaultCity(i)), cities);
    }
    if (none && cities->empty()) return;

    // The user's own zone's place, marked; added when the list lacks it.
    const int home = CityOfZone(homeZone.c_str());
    if (home < 0 || cities->empty()) return;
    for (ChosenCity& c : *cities) {
        if (c.name == BuiltInCities[home].name && c.zone == BuiltInCities[home].zone) {
            c.home = true;
            return;
        }
    }
    ChosenCity added = FromBuiltIn(BuiltInCities[home]);
    added.home = true;
    if (int(cities->size()) >= MaxChosenCities) cities->pop_back();
    cities->push_back(added);
}
