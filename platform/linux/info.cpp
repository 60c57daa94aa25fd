// info.cpp - `terralume info`: where the Sun and the Moon stand at a UTC time,
// as text or as one JSON object.
//
// The time is read the way the saver reads it: the clock (or the test clock
// set to --time) through CaptureClock, its Julian date through TmToJulian,
// the sidereal time and the Sun's and Moon's places from the same ephemeris.
#include "platform/linux/clouds.h"
#include "platform/linux/hosts.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ephemeris/angles.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/sun_events.h"
#include "ephemeris/time_scales.h"
#include "mapdata/cities.h"
#include "platform/portable/portable.h"

namespace {

// One value of the report. The text line is "label: value unit"; in JSON the
// value stands under group (top level when empty) and key.
struct InfoRow {
    const char* group;
    const char* key;
    const char* label;
    double value;
    int decimals;     // of the text line; JSON keeps the double as it is
    const char* unit;
};

// The longitude (degrees, east positive, -180..180) of the point beneath a
// body: its place on the map, from the map's left edge at 180 W.
double SubPointLongitude(double rightAscension, double siderealHours) {
    return MapLongitude(rightAscension, siderealHours) - 180.0;
}

void AddSun(double julianDate, double sidereal, std::vector<InfoRow>* rows) {
    double ra = 0, dec = 0, distance = 0, longitude = 0;
    SunPosition(julianDate, &ra, &dec, &distance, &longitude);
    rows->push_back({"sun", "right_ascension", "Sun right ascension", ra, 7, "deg"});
    rows->push_back({"sun", "declination", "Sun declination", dec, 7, "deg"});
    rows->push_back({"sun", "distance", "Sun distance", distance, 10, "AU"});
    rows->push_back({"sub_solar_point", "latitude", "Sub-solar latitude", dec, 7, "deg"});
    rows->push_back({"sub_solar_point", "longitude", "Sub-solar longitude",
                     SubPointLongitude(ra, sidereal), 7, "deg (east positive)"});
}

// The Moon's place from the series the marker uses, and its phase from the
// compact theory that shades the icon. The ecliptic longitude is given
// reduced to 0..360.
void AddMoon(double julianDate, double sidereal, std::vector<InfoRow>* rows) {
    double longitude = 0, latitude = 0, distance = 0, ra = 0, dec = 0;
    MoonPosition(julianDate, &longitude, &latitude, &distance);
    EclipticToEquatorial(julianDate, longitude, latitude, &ra, &dec);
    double illuminated = 0, age = 0, moonDistance = 0, moonDiameter = 0, sunDistance = 0,
           sunDiameter = 0;
    const double phase = MoonPhase(julianDate, &illuminated, &age, &moonDistance, &moonDiameter,
                                   &sunDistance, &sunDiameter);
    rows->push_back({"moon", "ecliptic_longitude", "Moon ecliptic longitude", Reduce360(longitude),
                     7, "deg"});
    rows->push_back({"moon", "ecliptic_latitude", "Moon ecliptic latitude", latitude, 7, "deg"});
    rows->push_back({"moon", "distance", "Moon distance", distance, 4, "km"});
    rows->push_back({"moon", "right_ascension", "Moon right ascension", ra, 7, "deg"});
    rows->push_back({"moon", "declination", "Moon declination", dec, 7, "deg"});
    rows->push_back({"moon", "phase", "Moon phase", phase, 9, "(0 new, 0.5 full)"});
    rows->push_back({"moon", "illuminated_fraction", "Moon illuminated fraction", illuminated, 9,
                     ""});
    rows->push_back({"moon", "age", "Moon age", age, 7, "days"});
    rows->push_back({"sub_lunar_point", "latitude", "Sub-lunar latitude", dec, 7, "deg"});
    rows->push_back({"sub_lunar_point", "longitude", "Sub-lunar longitude",
                     SubPointLongitude(ra, sidereal), 7, "deg (east positive)"});
}

// The date of a day counted from 1970-01-01 (the proleptic Gregorian
// calendar).
void CivilFromDays(int64_t days, int64_t* y, int* m, int* d) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// An instant as the zone's local ISO 8601 time with its offset.
std::string LocalStamp(const std::string& zone, int64_t unixSeconds) {
    plat::ZoneTimeInfo info;
    plat::GetZoneTimeInformation(zone.c_str(), unixSeconds, &info);
    const int64_t local = unixSeconds + info.offsetSeconds;
    const int64_t day = FloorDiv(local, 86400), second = local - day * 86400;
    int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(day, &y, &m, &d);
    const int offset = info.offsetSeconds < 0 ? -info.offsetSeconds : info.offsetSeconds;
    char text[64];
    if (offset % 60 == 0) {
        std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", static_cast<long long>(y), m,
                      d, int(second / 3600), int(second / 60 % 60), int(second % 60),
                      info.offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
    } else {
        // An offset of seconds (local mean time before 1900): to the second.
        std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02d:%02d:%02d",
                      static_cast<long long>(y), m, d, int(second / 3600), int(second / 60 % 60),
                      int(second % 60), info.offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60,
                      offset % 60);
    }
    return text;
}

// The start of the local day holding an instant, and of the next, in Unix
// seconds: local midnights, the zone's offset taken at each.
void LocalDay(const std::string& zone, int64_t unixSeconds, int64_t* start, int64_t* end) {
    plat::ZoneTimeInfo info;
    plat::GetZoneTimeInformation(zone.c_str(), unixSeconds, &info);
    const int64_t day = FloorDiv(unixSeconds + info.offsetSeconds, 86400);
    for (int i = 0; i < 2; i++) {
        const int64_t midnight = (day + i) * 86400;
        // The offset in effect at that midnight: taken twice, as a change
        // of offset may lie between the guess and the answer.
        plat::ZoneTimeInfo at;
        plat::GetZoneTimeInformation(zone.c_str(), midnight - info.offsetSeconds, &at);
        plat::GetZoneTimeInformation(zone.c_str(), midnight - at.offsetSeconds, &at);
        (i == 0 ? *start : *end) = midnight - at.offsetSeconds;
    }
}

// What info reports of one city.
struct CityReport {
    ChosenCity city;
    std::string localTime;
    int offsetMinutes = 0;
    std::string abbreviation;
    bool sunUp = false;
    bool haveSunrise = false, haveSunset = false, haveDawn = false, haveDusk = false;
    std::string sunrise, sunset, dawn, dusk;
    std::string polar;  // "day", "night" or empty
};

CityReport ReportCity(const ChosenCity& city, int64_t unixSeconds, double julianDate) {
    CityReport r;
    r.city = city;
    plat::ZoneTimeInfo info;
    plat::GetZoneTimeInformation(city.zone.c_str(), unixSeconds, &info);
    r.localTime = LocalStamp(city.zone, unixSeconds);
    r.offsetMinutes = info.offsetSeconds / 60;
    r.abbreviation = info.abbreviation;
    r.sunUp = SunAltitude(julianDate, city.latitude, city.longitude) > SunriseAltitude;
    int64_t start = 0, end = 0;
    LocalDay(city.zone, unixSeconds, &start, &end);
    const SunCrossings sun = SunCrossingsInSpan(city.latitude, city.longitude, SunriseAltitude, start, end);
    const SunCrossings civil = SunCrossingsInSpan(city.latitude, city.longitude, CivilTwilightAltitude, start, end);
    if ((r.haveSunrise = sun.haveRise)) r.sunrise = LocalStamp(city.zone, sun.rise);
    if ((r.haveSunset = sun.haveSet)) r.sunset = LocalStamp(city.zone, sun.set);
    if ((r.haveDawn = civil.haveRise)) r.dawn = LocalStamp(city.zone, civil.rise);
    if ((r.haveDusk = civil.haveSet)) r.dusk = LocalStamp(city.zone, civil.set);
    if (sun.alwaysAbove) r.polar = "day";
    if (sun.alwaysBelow) r.polar = "night";
    return r;
}

// The cities info reports: those --city and --cities name, else the
// setting's when it shows cities; none otherwise.
std::vector<ChosenCity> InfoCities(const options::CommandLine& line) {
    std::string list;
    for (const std::string& name : line.infoCities) {
        // A name stands alone: its ';' would split it.
        list += (list.empty() ? "" : ";") + name;
    }
    if (line.cities) list += (list.empty() ? "" : ";") + *line.cities;
    if (line.infoCities.empty() && !line.cities) {
        MapOptions stored;
        MapOptionsFromSetting(&stored);
        if (!stored.showCities) return {};
        list = stored.cities;
    }
    std::vector<ChosenCity> cities;
    std::vector<std::string> warnings;
    char home[80] = "";
    plat::GetLocalZoneName(home, sizeof home);
    ParseCityList(list, home, &cities, &warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "terralume: %s\n", options::Printable(w.c_str()).c_str());
    return cities;
}

nlohmann::ordered_json CityJson(const CityReport& r) {
    nlohmann::ordered_json c;
    c["name"] = r.city.name;
    c["latitude"] = r.city.latitude;
    c["longitude"] = r.city.longitude;
    c["zone"] = r.city.zone;
    c["home"] = r.city.home;
    c["local_time"] = r.localTime;
    c["utc_offset_minutes"] = r.offsetMinutes;
    c["abbreviation"] = r.abbreviation;
    c["sun_up"] = r.sunUp;
    auto stamp = [](bool have, const std::string& text) {
        return have ? nlohmann::ordered_json(text) : nlohmann::ordered_json(nullptr);
    };
    c["sunrise"] = stamp(r.haveSunrise, r.sunrise);
    c["sunset"] = stamp(r.haveSunset, r.sunset);
    c["civil_dawn"] = stamp(r.haveDawn, r.dawn);
    c["civil_dusk"] = stamp(r.haveDusk, r.dusk);
    c["polar"] = r.polar.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.polar);
    return c;
}

}  // namespace

namespace {

// Unix seconds of a UTC broken-down time.
int64_t TmToUnix(std::tm utc) { return int64_t(timegm(&utc)); }

}  // namespace

namespace hosts {

void WarnAboutCities(const std::string& list) {
    std::vector<ChosenCity> cities;
    std::vector<std::string> warnings;
    ParseCityList(list, "", &cities, &warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "terralume: %s\n", options::Printable(w.c_str()).c_str());
}

// RunInfo - where the Sun and the Moon stand.
//
// Given:
//    line  haveTime with unixSeconds and milliseconds (else the clock now);
//          json
//
// Returned (function value):
//          0 (main checks that standard output took the report)
//
// Notes:
//    1. The time, its Julian date and sidereal time, the Sun's place and the
//       sub-solar point, the Moon's place, phase and age and the sub-lunar
//       point: as "label: value unit" lines, or one JSON object; and the
//       cached cloud map's time, age (hours) and source when there is one.
int RunInfo(const options::CommandLine& line) {
    if (line.haveTime) portable::SetTestClock(line.unixSeconds, line.milliseconds);
    std::tm utc = {};
    CaptureClock(&utc, 0);
    const double julianDate = TmToJulian(&utc);
    const double sidereal = GreenwichSiderealTime(julianDate);

    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);

    std::vector<InfoRow> rows;
    rows.push_back({"", "julian_date", "Julian date", julianDate, 6, ""});
    rows.push_back({"", "sidereal_time", "Greenwich sidereal time", sidereal, 9, "h"});
    AddSun(julianDate, sidereal, &rows);
    AddMoon(julianDate, sidereal, &rows);
    const int64_t unixSeconds = int64_t(std::llround((julianDate - 2440587.5) * 86400.0));
    std::vector<CityReport> reports;
    for (const ChosenCity& city : InfoCities(line)) reports.push_back(ReportCity(city, unixSeconds, julianDate));

    // The cached cloud map, when there is one: its time, its age at the
    // time asked for, its source.
    clouds::Record record;
    const bool haveClouds =
        clouds::ReadRecord(LinuxCloudsHome(), &record) && !record.file.empty() && record.fetched > 0;
    char cloudsTime[32] = "";
    double cloudsAge = 0;
    if (haveClouds) {
        const std::time_t t = std::time_t(record.fetched);
        std::tm when{};
        gmtime_r(&t, &when);
        std::strftime(cloudsTime, sizeof cloudsTime, "%Y-%m-%dT%H:%M:%SZ", &when);
        cloudsAge = (double(TmToUnix(utc)) - double(record.fetched)) / 3600.0;
    }

    if (line.json) {
        nlohmann::ordered_json out;
        out["utc"] = stamp;
        for (const InfoRow& row : rows) {
            if (*row.group == '\0') {
                out[row.key] = row.value;
            } else {
                out[row.group][row.key] = row.value;
            }
        }
        out["cities"] = nlohmann::ordered_json::array();
        for (const CityReport& r : reports) out["cities"].push_back(CityJson(r));
        if (haveClouds) {
            out["clouds"]["time"] = cloudsTime;
            out["clouds"]["age_hours"] = cloudsAge;
            out["clouds"]["source"] = record.source;
        }
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        std::printf("%-26s %s\n", "UTC time:", stamp);
        for (const InfoRow& row : rows) {
            const std::string label = std::string(row.label) + ":";
            std::printf("%-26s %.*f%s%s\n", label.c_str(), row.decimals, row.value,
                        *row.unit ? " " : "", row.unit);
        }
        for (const CityReport& r : reports) {
            const int offset = r.offsetMinutes < 0 ? -r.offsetMinutes : r.offsetMinutes;
            std::printf("\n%-26s %s%s (%s, %.4f, %.4f)\n", "City:", r.city.name.c_str(), r.city.home ? " (home)" : "",
                        r.city.zone.c_str(), r.city.latitude, r.city.longitude);
            std::printf("%-26s %s %s (UTC%c%02d:%02d)\n", "Local time:", r.localTime.c_str(), r.abbreviation.c_str(),
                        r.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
            std::printf("%-26s %s\n", "Sun:", r.sunUp ? "up" : "down");
            if (!r.polar.empty()) std::printf("%-26s %s\n", "Polar:", r.polar == "day" ? "polar day" : "polar night");
            std::printf("%-26s %s\n", "Civil dawn:", r.haveDawn ? r.dawn.c_str() : "none");
            std::printf("%-26s %s\n", "Sunrise:", r.haveSunrise ? r.sunrise.c_str() : "none");
            std::printf("%-26s %s\n", "Sunset:", r.haveSunset ? r.sunset.c_str() : "none");
            std::printf("%-26s %s\n", "Civil dusk:", r.haveDusk ? r.dusk.c_str() : "none");
        }
        if (haveClouds) {
            std::printf("%-26s %s, %.1f h old\n", "Cloud map:", cloudsTime, cloudsAge);
            std::printf("%-26s %s\n", "Cloud map source:", options::Printable(record.source.c_str()).c_str());
        }
    }
    return 0;
}

}  // namespace hosts
