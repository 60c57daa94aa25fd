// info.cpp - `terralume info`: where the Sun and the Moon stand at a UTC time,
// as text or as one JSON object.
//
// The time is read the way the saver reads it: the clock (or the test clock
// set to --time) through CaptureClock, its Julian date through TmToJulian,
// the sidereal time and the Sun's and Moon's places from the same ephemeris.
#include "platform/linux/clouds.h"
#include "platform/linux/hosts.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ephemeris/angles.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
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

}  // namespace

namespace {

// Unix seconds of a UTC broken-down time.
int64_t TmToUnix(std::tm utc) { return int64_t(timegm(&utc)); }

}  // namespace

namespace hosts {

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
        if (haveClouds) {
            std::printf("%-26s %s, %.1f h old\n", "Cloud map:", cloudsTime, cloudsAge);
            std::printf("%-26s %s\n", "Cloud map source:", options::Printable(record.source.c_str()).c_str());
        }
    }
    return 0;
}

}  // namespace hosts
