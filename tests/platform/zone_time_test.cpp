// Local time in zones of the tz database through the platform's zone
// rules, on both homes (on Windows, icu.dll or the carried rules): a table
// of instants around changes of offset, a second before and at each, in
// both hemispheres, zones that changed their standard offset, half- and
// quarter-hour offsets, and instants after 2037, where the POSIX rule
// answers. The values are the tz database's (2025b; zdump -v).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// Unix seconds of a UTC date and time (proleptic Gregorian).
int64_t UnixOf(int y, int m, int d, int hour, int minute, int second) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

struct ZoneCase {
    const char* zone;
    int y, m, d, hour, minute, second;  // UTC
    int32_t offset;                     // seconds east
    int daylight;
    const char* abbreviation;
};

const ZoneCase ZoneCases[] = {
    // Central Europe: the last Sundays of March and October at 01:00 UTC.
    {"Europe/Berlin", 2027, 3, 28, 0, 59, 59, 3600, 0, "CET"},
    {"Europe/Berlin", 2027, 3, 28, 1, 0, 0, 7200, 1, "CEST"},
    {"Europe/Berlin", 2027, 10, 31, 0, 59, 59, 7200, 1, "CEST"},
    {"Europe/Berlin", 2027, 10, 31, 1, 0, 0, 3600, 0, "CET"},
    {"Europe/London", 2016, 3, 27, 1, 0, 0, 3600, 1, "BST"},
    {"Europe/London", 2016, 1, 15, 12, 0, 0, 0, 0, "GMT"},
    // The United States: the second Sunday of March, the first of November.
    {"America/New_York", 2027, 3, 14, 6, 59, 59, -18000, 0, "EST"},
    {"America/New_York", 2027, 3, 14, 7, 0, 0, -14400, 1, "EDT"},
    {"America/New_York", 2016, 11, 6, 5, 59, 59, -14400, 1, "EDT"},
    {"America/New_York", 2016, 11, 6, 6, 0, 0, -18000, 0, "EST"},
    {"America/Los_Angeles", 2024, 7, 1, 0, 0, 0, -25200, 1, "PDT"},
    // The southern hemisphere: summer time across the turn of the year.
    {"Australia/Sydney", 2016, 4, 2, 15, 59, 59, 39600, 1, "AEDT"},
    {"Australia/Sydney", 2016, 4, 2, 16, 0, 0, 36000, 0, "AEST"},
    {"Australia/Sydney", 2016, 10, 1, 15, 59, 59, 36000, 0, "AEST"},
    {"Australia/Sydney", 2016, 10, 1, 16, 0, 0, 39600, 1, "AEDT"},
    {"Australia/Sydney", 2027, 1, 1, 0, 0, 0, 39600, 1, "AEDT"},
    {"America/Sao_Paulo", 2016, 2, 21, 1, 59, 59, -7200, 1, "-02"},
    {"America/Sao_Paulo", 2016, 2, 21, 2, 0, 0, -10800, 0, "-03"},
    {"America/Sao_Paulo", 2027, 1, 15, 12, 0, 0, -10800, 0, "-03"},  // no summer time since 2019
    {"Pacific/Auckland", 2027, 1, 15, 0, 0, 0, 46800, 1, "NZDT"},
    {"Pacific/Auckland", 2027, 7, 15, 0, 0, 0, 43200, 0, "NZST"},
    // Standard offsets that changed.
    {"Europe/Volgograd", 2020, 12, 26, 21, 59, 59, 14400, 0, "+04"},
    {"Europe/Volgograd", 2020, 12, 26, 22, 0, 0, 10800, 0, "MSK"},
    {"America/Caracas", 2016, 5, 1, 6, 59, 59, -16200, 0, "-0430"},
    {"America/Caracas", 2016, 5, 1, 7, 0, 0, -14400, 0, "-04"},
    // Half and quarter hours.
    {"Asia/Kolkata", 2027, 6, 21, 12, 0, 0, 19800, 0, "IST"},
    {"Asia/Kathmandu", 2027, 6, 21, 12, 0, 0, 20700, 0, "+0545"},
    {"Australia/Lord_Howe", 2016, 4, 2, 14, 59, 59, 39600, 1, "+11"},
    {"Australia/Lord_Howe", 2016, 4, 2, 15, 0, 0, 37800, 0, "+1030"},
    {"Antarctica/Troll", 2016, 3, 27, 1, 0, 0, 7200, 1, "+02"},
    {"Asia/Tokyo", 2027, 3, 20, 12, 0, 0, 32400, 0, "JST"},
    // After 2037: the zone's POSIX rule.
    {"Europe/Berlin", 2050, 7, 1, 12, 0, 0, 7200, 1, "CEST"},
    {"Europe/Berlin", 2050, 3, 27, 0, 59, 59, 3600, 0, "CET"},
    {"Europe/Berlin", 2050, 3, 27, 1, 0, 0, 7200, 1, "CEST"},
    {"America/New_York", 2045, 1, 1, 0, 0, 0, -18000, 0, "EST"},
    {"Australia/Sydney", 2060, 1, 1, 0, 0, 0, 39600, 1, "AEDT"},
    {"Australia/Sydney", 2060, 7, 1, 0, 0, 0, 36000, 0, "AEST"},
};

TEST(ZoneTimeTest, OffsetsAndNamesAtInstants) {
    for (const ZoneCase& c : ZoneCases) {
        const int64_t t = UnixOf(c.y, c.m, c.d, c.hour, c.minute, c.second);
        plat::ZoneTimeInfo info;
        ASSERT_TRUE(plat::GetZoneTimeInformation(c.zone, t, &info)) << c.zone;
        const std::string where = std::string(c.zone) + " at " + std::to_string(t);
        EXPECT_EQ(info.offsetSeconds, c.offset) << where;
        EXPECT_EQ(info.daylight, c.daylight) << where;
        EXPECT_STREQ(info.abbreviation, c.abbreviation) << where;
    }
}

// The system's own rules know zones the carried ones do not (the tz
// database's old names) and the user's zone. On Windows this needs icu.dll:
// TERRALUME_EXPECT_ICU names the zone the test runs in where it is present.
TEST(ZoneTimeTest, SystemZonesBeyondTheCarriedOnes) {
    const char* expectIcu = std::getenv("TERRALUME_EXPECT_ICU");
#ifdef _WIN32
    if (expectIcu == nullptr) GTEST_SKIP() << "no icu.dll expected: the carried rules alone";
#endif
    const struct {
        const char* zone;
        int64_t t;
        int32_t offset;
        int daylight;
    } cases[] = {
        {"Asia/Calcutta", UnixOf(2027, 6, 21, 12, 0, 0), 19800, 0},
        {"US/Pacific", UnixOf(2027, 7, 1, 0, 0, 0), -25200, 1},
        {"US/Pacific", UnixOf(2027, 1, 1, 0, 0, 0), -28800, 0},
        {"Europe/Kiev", UnixOf(2027, 1, 1, 0, 0, 0), 7200, 0},
    };
    for (const auto& c : cases) {
        plat::ZoneTimeInfo info;
        ASSERT_TRUE(plat::GetZoneTimeInformation(c.zone, c.t, &info)) << c.zone;
        EXPECT_EQ(info.offsetSeconds, c.offset) << c.zone << " at " << c.t;
        EXPECT_EQ(info.daylight, c.daylight) << c.zone << " at " << c.t;
    }
    if (expectIcu != nullptr) {
        char home[80];
        ASSERT_TRUE(plat::GetLocalZoneName(home, sizeof home));
        EXPECT_STREQ(home, expectIcu);
    }
}

TEST(ZoneTimeTest, UnknownAndMalformedZonesAreRefused) {
    for (const char* zone : {"Nowhere/Town", "", "../../etc/passwd", "Europe/../Berlin", "/etc/localtime",
                             "Europe//Berlin", "Europe/Berlin/", "Europe/Ber lin",
                             "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/B"}) {
        plat::ZoneTimeInfo info;
        std::memset(&info, 0x55, sizeof info);
        EXPECT_FALSE(plat::GetZoneTimeInformation(zone, 0, &info)) << zone;
        EXPECT_EQ(info.offsetSeconds, 0) << zone;
        EXPECT_EQ(info.abbreviation[0], '\0') << zone;
    }
    EXPECT_FALSE(plat::GetZoneTimeInformation(nullptr, 0, nullptr));
}

}  // namespace
