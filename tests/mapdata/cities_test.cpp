// The built-in cities and the user's list of them: names matched without
// regard to case and accents, the user's own places, the default choice,
// the home city, and one warning naming each entry that names nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "mapdata/cities.h"
#include "platform/platform.h"

namespace {

TEST(CitiesTest, TableIsWhole) {
    ASSERT_GE(BuiltInCityCount(), 400);
    std::set<std::string> names;
    for (int i = 0; i < BuiltInCityCount(); i++) {
        const City& c = BuiltInCity(i);
        EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
        EXPECT_TRUE(c.latitude >= -90 && c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180) << c.name;
        plat::ZoneTimeInfo info;
        EXPECT_TRUE(plat::GetZoneTimeInformation(c.zone, 1800000000, &info)) << c.name << " " << c.zone;
    }
    EXPECT_GE(DefaultCityCount(), 25);
    EXPECT_LE(DefaultCityCount(), 40);
    // The defaults span the zone bands: at least one in each six hours of
    // offset, east and west.
    std::set<int> bands;
    for (int i = 0; i < DefaultCityCount(); i++) {
        plat::ZoneTimeInfo info;
        ASSERT_TRUE(plat::GetZoneTimeInformation(DefaultCity(i).zone, 1800000000, &info));
        bands.insert(int(std::floor(info.offsetSeconds / 3600.0)));
    }
    EXPECT_GE(bands.size(), 20u);
}

struct FindCase {
    const char* name;
    const char* found;  // null: none
};

TEST(CitiesTest, NamesMatchWithoutCaseAndAccents) {
    const FindCase cases[] = {
        {"Berlin", "Berlin"},          {"BERLIN", "Berlin"},       {"  berlin ", "Berlin"},
        {"São Paulo", "Sao Paulo"},    {"sao_paulo", "Sao Paulo"}, {"SÃO  PAULO", "Sao Paulo"},
        {"Zürich", "Zurich"},          {"Reykjavík", "Reykjavik"}, {"Kraków", nullptr},
        {"Ciudad de México", nullptr}, {"Mexico City", "Mexico City"}, {"Nowhere", nullptr},
        {"", nullptr},                 {"Łódź", nullptr},
    };
    for (const FindCase& c : cases) {
        const int i = FindCity(c.name);
        if (c.found == nullptr) {
            EXPECT_EQ(i, -1) << c.name;
        } else {
            ASSERT_GE(i, 0) << c.name;
            EXPECT_STREQ(BuiltInCity(i).name, c.found) << c.name;
        }
    }
    EXPECT_STREQ(BuiltInCity(CityOfZone("America/Sao_Paulo")).name, "Sao Paulo");
    EXPECT_STREQ(BuiltInCity(CityOfZone("Europe/Oslo")).name, "Oslo");
    EXPECT_EQ(CityOfZone("Etc/UTC"), -1);
    EXPECT_EQ(CityOfZone(""), -1);
}

struct ListCase {
    const char* text;
    const char* home;
    std::vector<std::string> names;  // "*" for the default choice as a whole
    int warnings;
    const char* warned;  // a text the first warning holds
    const char* homeCity;  // the city marked home, or null
};

std::vector<std::string> DefaultNames() {
    std::vector<std::string> names;
    for (int i = 0; i < DefaultCityCount(); i++) names.push_back(DefaultCity(i).name);
    return names;
}

TEST(CitiesTest, ListsGiveTheirCitiesAndWarnings) {
    const ListCase cases[] = {
        {"", "", {"*"}, 0, nullptr, nullptr},
        {"  ;  ; ", "", {"*"}, 0, nullptr, nullptr},
        {"default", "", {"*"}, 0, nullptr, nullptr},
        {"none", "Europe/Berlin", {}, 0, nullptr, nullptr},
        {"Berlin;berlin;BERLIN", "", {"Berlin"}, 0, nullptr, nullptr},
        {"Tokyo;Nowhere;Lima", "", {"Tokyo", "Lima"}, 1, "Nowhere", nullptr},
        {"Oslo|59.91|10.75|Europe/Oslo;Ushuaia;Atlantis", "", {"Oslo", "Ushuaia"}, 1, "Atlantis", nullptr},
        {"Home|51.5|-0.12|Europe/London", "", {"Home"}, 0, nullptr, nullptr},
        {"Bad|91|0|Europe/London", "", {}, 1, "Bad|91|0", nullptr},
        {"Bad|10|181|Europe/London", "", {}, 1, "Bad", nullptr},
        {"Bad|x|0|Europe/London", "", {}, 1, "Bad", nullptr},
        {"Bad|1|2", "", {}, 1, "Bad|1|2", nullptr},
        {"|1|2|Europe/London", "", {}, 1, "|1|2", nullptr},
        {"Far|1|2|Mars/Olympus", "", {}, 1, "Mars/Olympus", nullptr},
        {"Far|1|2|../../etc/passwd", "", {}, 1, "passwd", nullptr},
        {"Tokyo", "Europe/Berlin", {"Tokyo", "Berlin"}, 0, nullptr, "Berlin"},
        {"Berlin;Tokyo", "Europe/Berlin", {"Berlin", "Tokyo"}, 0, nullptr, "Berlin"},
        {"Tokyo", "Etc/UTC", {"Tokyo"}, 0, nullptr, nullptr},
        {"Lima;none", "Europe/Berlin", {"Lima", "Berlin"}, 0, nullptr, "Berlin"},
    };
    for (const ListCase& c : cases) {
        std::vector<ChosenCity> cities;
        std::vector<std::string> warnings;
        ParseCityList(c.text, c.home, &cities, &warnings);
        std::vector<std::string> names;
        for (const ChosenCity& city : cities) names.push_back(city.name);
        std::vector<std::string> expected = c.names;
        if (expected.size() == 1 && expected[0] == "*") expected = DefaultNames();
        EXPECT_EQ(names, expected) << c.text;
        ASSERT_EQ(int(warnings.size()), c.warnings) << c.text << (warnings.empty() ? "" : ": " + warnings[0]);
        if (c.warned) {
            EXPECT_NE(warnings[0].find(c.warned), std::string::npos) << warnings[0];
        }
        for (const ChosenCity& city : cities) {
            EXPECT_EQ(city.home, c.homeCity != nullptr && city.name == c.homeCity) << c.text << ": " << city.name;
        }
    }
}

TEST(CitiesTest, OwnPlacesKeepTheirCoordinates) {
    std::vector<ChosenCity> cities;
    ParseCityList("Cabin | -33.5 | 151.25 | Australia/Sydney", "", &cities, nullptr);
    ASSERT_EQ(cities.size(), 1u);
    EXPECT_EQ(cities[0].name, "Cabin");
    EXPECT_DOUBLE_EQ(cities[0].latitude, -33.5);
    EXPECT_DOUBLE_EQ(cities[0].longitude, 151.25);
    EXPECT_EQ(cities[0].zone, "Australia/Sydney");
}

TEST(CitiesTest, LongListsAreCut) {
    std::string text;
    for (int i = 0; i < BuiltInCityCount(); i++) text += std::string(BuiltInCity(i).name) + ";";
    text += std::string(MaxCityEntryBytes + 10, 'x');
    std::vector<ChosenCity> cities;
    std::vector<std::string> warnings;
    ParseCityList(text, "", &cities, &warnings);
    EXPECT_EQ(int(cities.size()), std::min(BuiltInCityCount(), MaxChosenCities));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_LT(warnings[0].size(), 200u);
}

}  // namespace
