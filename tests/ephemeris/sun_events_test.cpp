// Sunrise, sunset and civil twilight against a reference computed with
// PyEphem 4.1.4 (Debian's python3-ephem): the Sun's centre at -0.833 and -6
// degrees with no atmosphere of PyEphem's own (pressure 0), over one local
// day of each row (midnight to midnight at the row's standard offset).
// Polar places near their first and last sunrise are the hard cases: the
// Sun grazes the horizon there and a small error in its altitude moves the
// instant most.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ephemeris/sun_events.h"

namespace {

int64_t UnixOfDate(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return (era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468) * 86400;
}

struct SunCase {
    const char* place;
    double latitude, longitude;
    int y, m, d;
    int offsetHours;              // the local day's midnight is this far east of UTC
    int64_t rise, set, dawn, dusk;  // Unix seconds; -1: none that day
    int polar;                    // 1 the Sun above all day, -1 below, 0 neither
};

const SunCase SunCases[] = {
    {"Quito", -0.22, -78.51, 2027, 3, 20, -5, 1805541495, 1805585085, 1805540255, 1805586325, 0},
    {"Quito", -0.22, -78.51, 2027, 6, 21, -5, 1813576354, 1813619949, 1813575001, 1813621301, 0},
    {"Berlin", 52.52, 13.40, 2027, 3, 20, 1, 1805519392, 1805563143, 1805517351, 1805565191, 0},
    {"Berlin", 52.52, 13.40, 2027, 6, 21, 1, 1813545785, 1813606394, 1813542771, 1813609409, 0},
    {"Berlin", 52.52, 13.40, 2027, 12, 21, 1, 1829373287, 1829400830, 1829370785, 1829403331, 0},
    {"Sydney", -33.87, 151.21, 2027, 6, 21, 10, 1813525194, 1813560826, 1813523530, 1813562490, 0},
    {"Sydney", -33.87, 151.21, 2027, 12, 21, 10, 1829328031, 1829379916, 1829326281, 1829381666, 0},
    {"New York", 40.71, -74.01, 2027, 9, 23, -5, 1821696262, 1821739905, 1821694623, 1821741542, 0},
    {"Reykjavik", 64.15, -21.94, 2027, 6, 21, 0, 1813546506, 1813536225, -1, -1, 0},
    {"Reykjavik", 64.15, -21.94, 2027, 12, 21, 0, 1829388135, 1829402950, 1829383373, 1829407712, 0},
    {"Tromso", 69.65, 18.96, 2027, 1, 14, 1, -1, -1, 1799913633, 1799934384, -1},
    {"Tromso", 69.65, 18.96, 2027, 1, 15, 1, 1800009320, 1800011540, 1799999868, 1800020994, 0},
    {"Tromso", 69.65, 18.96, 2027, 1, 16, 1, 1800094604, 1800099098, 1800086099, 1800107606, 0},
    {"Tromso", 69.65, 18.96, 2027, 5, 19, 1, -1, -1, -1, -1, 1},
    {"Tromso", 69.65, 18.96, 2027, 5, 20, 1, -1, -1, -1, -1, 1},
    {"Tromso", 69.65, 18.96, 2027, 5, 21, 1, -1, -1, -1, -1, 1},
    {"Tromso", 69.65, 18.96, 2027, 7, 23, 1, -1, -1, -1, -1, 1},
    {"Tromso", 69.65, 18.96, 2027, 7, 24, 1, -1, -1, -1, -1, 1},
    {"Tromso", 69.65, 18.96, 2027, 11, 26, 1, 1827222811, 1827227305, 1827214303, 1827235810, 0},
    {"Tromso", 69.65, 18.96, 2027, 11, 27, 1, 1827310357, 1827312599, 1827300913, 1827322040, 0},
    {"Longyearbyen", 78.22, 15.65, 2027, 2, 15, 1, -1, -1, 1802676430, 1802703503, -1},
    {"Longyearbyen", 78.22, 15.65, 2027, 2, 16, 1, 1802773267, 1802779441, 1802762345, 1802790385, 0},
    {"Longyearbyen", 78.22, 15.65, 2027, 2, 17, 1, 1802858148, 1802867354, 1802848266, 1802877259, 0},
    {"Longyearbyen", 78.22, 15.65, 2027, 4, 18, 1, 1808005656, -1, -1, -1, 0},
    {"Longyearbyen", 78.22, 15.65, 2027, 4, 19, 1, -1, -1, -1, -1, 1},
    {"Longyearbyen", 78.22, 15.65, 2027, 4, 20, 1, -1, -1, -1, -1, 1},
    {"Longyearbyen", 78.22, 15.65, 2027, 6, 21, 1, -1, -1, -1, -1, 1},
    {"Longyearbyen", 78.22, 15.65, 2027, 12, 21, 1, -1, -1, -1, -1, -1},
    {"Utqiagvik", 71.29, -156.79, 2027, 1, 21, -9, -1, -1, 1800560517, 1800581765, -1},
    {"Utqiagvik", 71.29, -156.79, 2027, 1, 22, -9, -1, -1, 1800646684, 1800668432, -1},
    {"Utqiagvik", 71.29, -156.79, 2027, 1, 23, -9, 1800741803, 1800746140, 1800732849, 1800755099, 0},
    {"McMurdo", -77.85, 166.67, 2027, 4, 23, 12, 1808437095, 1808445792, 1808427236, 1808455630, 0},
    {"McMurdo", -77.85, 166.67, 2027, 4, 24, 12, 1808524983, 1808530683, 1808514073, 1808541574, 0},
    {"McMurdo", -77.85, 166.67, 2027, 4, 25, 12, -1, -1, 1808600917, 1808627512, -1},
    {"McMurdo", -77.85, 166.67, 2027, 8, 19, 12, 1818635466, 1818638708, 1818623580, 1818650613, 0},
    {"McMurdo", -77.85, 166.67, 2027, 8, 20, 12, 1818719844, 1818727105, 1818709523, 1818737445, 0},
    {"McMurdo", -77.85, 166.67, 2027, 8, 21, 12, 1818804971, 1818814751, 1818795472, 1818824270, 0},
};

constexpr int64_t ToleranceSeconds = 60;

void ExpectCrossing(bool have, int64_t at, int64_t expected, const std::string& what) {
    if (expected < 0) {
        EXPECT_FALSE(have) << what << " should be none, found at " << at;
    } else {
        ASSERT_TRUE(have) << what << " missing, expected at " << expected;
        EXPECT_LE(std::llabs(at - expected), ToleranceSeconds) << what << ": " << at << " against " << expected;
    }
}

TEST(SunEventsTest, SunriseSunsetAndCivilTwilightAgainstReference) {
    for (const SunCase& c : SunCases) {
        const int64_t start = UnixOfDate(c.y, c.m, c.d) - int64_t(c.offsetHours) * 3600;
        const std::string where = std::string(c.place) + " " + std::to_string(c.y) + "-" + std::to_string(c.m) +
                                  "-" + std::to_string(c.d);
        const SunCrossings sun = SunCrossingsInSpan(c.latitude, c.longitude, SunriseAltitude, start, start + 86400);
        const SunCrossings civil =
            SunCrossingsInSpan(c.latitude, c.longitude, CivilTwilightAltitude, start, start + 86400);
        ExpectCrossing(sun.haveRise, sun.rise, c.rise, where + " sunrise");
        ExpectCrossing(sun.haveSet, sun.set, c.set, where + " sunset");
        ExpectCrossing(civil.haveRise, civil.rise, c.dawn, where + " civil dawn");
        ExpectCrossing(civil.haveSet, civil.set, c.dusk, where + " civil dusk");
        EXPECT_EQ(sun.alwaysAbove, c.polar == 1) << where << " polar day";
        EXPECT_EQ(sun.alwaysBelow, c.polar == -1) << where << " polar night";
    }
}

TEST(SunEventsTest, AltitudeAtTheSubSolarPointAndItsAntipode) {
    // The June solstice 2027, 12:00 UT: the Sun near the zenith at 23.44 N
    // close to the meridian of Greenwich, at the nadir opposite.
    const double jd = 2461578.0;
    double best = -90, bestLon = 0;
    for (double lon = -10; lon <= 10; lon += 0.05) {
        const double a = SunAltitude(jd, 23.44, lon);
        if (a > best) best = a, bestLon = lon;
    }
    EXPECT_GT(best, 89.8);
    EXPECT_LT(SunAltitude(jd, -23.44, bestLon + 180), -89.8);
}

TEST(SunEventsTest, EmptySpanHasNoCrossings) {
    const SunCrossings none = SunCrossingsInSpan(0, 0, SunriseAltitude, 100, 100);
    EXPECT_FALSE(none.haveRise || none.haveSet || none.alwaysAbove || none.alwaysBelow);
}

}  // namespace
