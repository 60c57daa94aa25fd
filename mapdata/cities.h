// cities.h - the built-in cities (each with its place and its zone of the
// tz database), the default choice of them, and the user's list read into
// the cities to show.
#ifndef TERRALUME_MAPDATA_CITIES_H
#define TERRALUME_MAPDATA_CITIES_H

#include <string>
#include <vector>

// A built-in city: the generator's table (resources/city_table.inc).
struct City {
    const char* name;
    double latitude;   // degrees, north positive
    double longitude;  // degrees, east positive, -180..180
    const char* zone;  // of the tz database, "Europe/Berlin"
};

// A city to show: a built-in one or one of the user's own.
struct ChosenCity {
    std::string name;
    double latitude = 0;
    double longitude = 0;
    std::string zone;
    bool home = false;  // the user's own zone's place
};

// The most cities a list gives, and the longest entry read.
constexpr int MaxChosenCities = 500;
constexpr size_t MaxCityEntryBytes = 200;

int BuiltInCityCount();
const City& BuiltInCity(int index);  // 0 <= index < BuiltInCityCount()

// The default choice: about 30 cities spread over the zone bands.
int DefaultCityCount();
const City& DefaultCity(int index);

// The built-in city of a name, matched without regard to case, accents
// ("São Paulo" is "Sao Paulo"), underscores for spaces and spaces at the
// ends; -1 when there is none.
int FindCity(const char* name);

// The built-in city named after a zone (its principal place: the zone
// "America/Sao_Paulo" has "Sao Paulo"); -1 when there is none.
int CityOfZone(const char* zone);

// ParseCityList - the cities a list names.
//
// Given:
//    text      entries separated by ';': a built-in city's name, or
//              "Name|latitude|longitude|Zone" (degrees, north and east
//              positive; a zone of the tz database); "default" gives the
//              default choice and "none" nothing; empty or blank text is
//              the default choice
//    homeZone  the user's own zone (tz database name), or empty
//
// Returned:
//    cities    the cities, in the list's order, each once, at most
//              MaxChosenCities; the city of homeZone marked as home (added
//              at the end when the list has cities but not that one)
//    warnings  one line for each entry that names no city or is malformed,
//              naming it; may be null
void ParseCityList(const std::string& text, const std::string& homeZone, std::vector<ChosenCity>* cities,
                   std::vector<std::string>* warnings);

#endif
