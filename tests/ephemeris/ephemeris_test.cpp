// ephemeris_test.cpp - time scales, the Sun and the Moon against reference
// tables: the theories' own figures to the last digits, and a modern
// ephemeris within the accuracy each theory states.
//
// Built for Linux and cross-built for Windows (run under Wine): both homes must
// give the same figures to the tolerances below.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <iomanip>

#include "ephemeris/angles.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "tests/ephemeris/ephemeris_reference.h"

TEST(Angles, Reduce360) {
    EXPECT_DOUBLE_EQ(Reduce360(-110.0), 250.0);
}

TEST(Angles, MapColumnsAndRowsOfAPlaceInTheSky) {
    struct Case {
        double rightAscension, siderealHours, mapLongitude;
        int width, column;
        double latitude;
        int height, row;
    };
    const Case cases[] = {
        {180.0, 0.0, 0.0, 2048, 0, 90.0, 1024, 0},         // the map's left edge, the North Pole
        {10.0, 20.0, 250.0, 2048, 1422, 0.0, 1024, 512},   // -110 before the reduction
        {90.0, 6.0, 180.0, 501, 250, -28.5, 257, 169},     // Greenwich; rows cut toward zero
        {359.9, 12.0, 359.9, 513, 512, 28.5, 257, 87},     // not wrapped at the right edge
        {0.0, 12.0, 0.0, 2048, 0, -90.0, 1024, 1024},      // a whole turn reduces to 0; the South Pole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rightAscension << " " << c.siderealHours);
        const double x = MapLongitude(c.rightAscension, c.siderealHours);
        EXPECT_NEAR(x, c.mapLongitude, 1e-9);
        EXPECT_EQ(MapColumn(c.width, c.mapLongitude), c.column);
        EXPECT_EQ(MapRow(c.height, c.latitude), c.row);
    }
}

// ---------------------------------------------------------------------------
// Time scales

struct CivilCase {
    int year, monthIndex, day, hour, minute, second;
    double julianDate;
    double tolerance;  // 0: the exact double
};

TEST(TimeScales, CivilToJulianReferenceDates) {
    const CivilCase cases[] = {
        {2000, 0, 1, 12, 0, 0, 2451545.0, 0},
        {2000, 0, 1, 0, 0, 0, 2451544.5, 0},
        {1957, 9, 4, 19, 26, 24, 2436116.31, 1e-9},
        {333, 0, 27, 12, 0, 0, 1842713.0, 0},       // Julian calendar
        {1582, 9, 4, 0, 0, 0, 2299159.5, 0},        // last Julian-calendar date
        {1582, 9, 15, 0, 0, 0, 2299160.5, 0},
        {1582, 9, 5, 0, 0, 0, 2299150.5, 0},        // counted as Gregorian
        {1979, 11, 31, 0, 0, 0, 2444238.5, 0},      // the lunar phase epoch
        {1899, 11, 31, 12, 0, 0, 2415020.0, 0},     // the sidereal and solar epoch
        {1600, 1, 29, 0, 0, 0, 2305506.5, 0},
        {1600, 2, 1, 0, 0, 0, 2305507.5, 0},
        {1900, 1, 28, 0, 0, 0, 2415078.5, 0},
        {1900, 2, 1, 0, 0, 0, 2415079.5, 0},
        {2006, 1, 28, 23, 59, 59, 2453795.499988426, 1e-9},
        {2006, 2, 1, 0, 0, 0, 2453795.5, 0},
        {2006, 2, 0, 0, 0, 0, 2453794.5, 0},        // day 0 of March
        {2006, 1, 28, 0, 0, 0, 2453794.5, 0},
        {2005, 11, 31, 24, 0, 0, 2453736.5, 0},     // hour 24: the next day's 0h
    };
    for (const CivilCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.monthIndex << "-" << c.day << " "
                                        << c.hour << ":" << c.minute << ":" << c.second);
        const double jd = CivilToJulian(c.year, c.monthIndex, c.day, c.hour, c.minute, c.second);
        if (c.tolerance == 0) {
            EXPECT_EQ(jd, c.julianDate);
        } else {
            EXPECT_NEAR(jd, c.julianDate, c.tolerance);
        }
    }
}

TEST(TimeScales, TmToJulianPassesTheMonthIndexUnchanged) {
    std::tm record{};
    record.tm_year = 100;
    record.tm_mon = 0;
    record.tm_mday = 1;
    record.tm_hour = 12;
    EXPECT_EQ(TmToJulian(&record), 2451545.0);
}

TEST(TimeScales, GreenwichSiderealTimeReferenceValues) {
    struct Case { double julianDate, hours, tolerance; };
    const Case cases[] = {
        {2451545.0, 18.697353394, 1e-9},
        {2451544.5, 6.664498498, 1e-9},
        {2415020.0, 18.646065585, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDate);
        EXPECT_NEAR(GreenwichSiderealTime(c.julianDate), c.hours, c.tolerance);
    }
}

TEST(TimeScales, GreenwichSiderealTimeStaysWithinADay) {
    // Decades apart, both sides of the epochs, at odd times of day.
    for (double jd = 2400000.3; jd < 2500000.0; jd += 3652.4371) {
        SCOPED_TRACE(jd);
        const double g = GreenwichSiderealTime(jd);
        EXPECT_GE(g, 0.0);
        EXPECT_LT(g, 24.0);
    }
}

// ---------------------------------------------------------------------------
// The Sun

TEST(SolarPosition, SolveKepler) {
    struct Case { double meanAnomaly, eccentricity, eccentricAnomaly, tolerance; };
    const Case cases[] = {
        {0, 0.016718, 0.0, 0},
        {0, 0.5, 0.0, 0},
        {180, 0.016718, 3.141592653589793, 1e-15},
        {5, 0.1, 0.09694587107596829, 1e-16},
        {5, 0.0, 5 * DegreesToRadians, 0},
        {-123.4, 0.0, -123.4 * DegreesToRadians, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.meanAnomaly << " " << c.eccentricity);
        const double e = SolveKepler(c.meanAnomaly, c.eccentricity);
        if (c.tolerance == 0) {
            EXPECT_EQ(e, c.eccentricAnomaly);
        } else {
            EXPECT_NEAR(e, c.eccentricAnomaly, c.tolerance);
        }
    }
    EXPECT_TRUE(std::isnan(SolveKepler(std::nan(""), 0.016718)));
}

TEST(SolarPosition, ObliquityOfEcliptic) {
    struct Case { double julianDate, degrees, tolerance; };
    const Case cases[] = {
        {2451545.0, 23.43929111111111, 0},
        {2453736.5, 23.438510956, 1e-9},
        {6104044.0, 22.611485557, 1e-9},
        {6104045.0, 22.611485556, 1e-9},         // U just under 1: still the polynomial
        {6104046.0, 23.43929111111111, 0},       // outside: the constant
        {-1200956.0, 23.43929111111111, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDate);
        if (c.tolerance == 0) {
            EXPECT_EQ(ObliquityOfEcliptic(c.julianDate), c.degrees);
        } else {
            EXPECT_NEAR(ObliquityOfEcliptic(c.julianDate), c.degrees, c.tolerance);
        }
    }
    EXPECT_EQ(ObliquityOfEcliptic(std::nan("")), 23.43929111111111);
}

TEST(SolarPosition, SunPositionReferenceValues) {
    struct Case { double julianDate, ra, dec, radius, trueLongitude; };
    const double angleTolerance = 1e-7;
    const double radiusTolerance = 1e-10;
    const Case cases[] = {
        {2451545.0, 281.2921386, -23.0332631, 0.9833071980, 280.3814721},
        {2453815.5, 0.2199713, 0.0953652, 0.9960323123, 360.2397538},  // true longitude past 360
        {2453908.0, 89.9876164, 23.4384494, 1.0162597678, 89.9886382},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDate);
        double ra, dec, radius, lambda;
        SunPosition(c.julianDate, &ra, &dec, &radius, &lambda);
        EXPECT_NEAR(ra, c.ra, angleTolerance);
        EXPECT_NEAR(dec, c.dec, angleTolerance);
        EXPECT_NEAR(radius, c.radius, radiusTolerance);
        EXPECT_NEAR(lambda, c.trueLongitude, angleTolerance);
    }
}

// ---------------------------------------------------------------------------
// The Moon's place

TEST(LunarPosition, MoonPositionReferenceValues) {
    struct Case { double julianDate, lambda, beta, distance, ra, dec; };
    const double angleTolerance = 1e-7;
    const double distanceTolerance = 1e-4;
    const Case cases[] = {
        {2448724.5, 133.1626599, -3.2291268, 368409.6845, 134.6838664, 13.7694127},
        {2451545.0, 223.3187211, 5.1712800, 402444.8155, 222.4472254, -10.8997363},
        {2453736.5, 292.3822969, -4.8607734, 362476.8334, 295.0553190, -26.3733736},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDate);
        double lambda, beta, distance, ra, dec;
        MoonPosition(c.julianDate, &lambda, &beta, &distance);
        EclipticToEquatorial(c.julianDate, lambda, beta, &ra, &dec);
        EXPECT_NEAR(lambda, c.lambda, angleTolerance);
        EXPECT_NEAR(beta, c.beta, angleTolerance);
        EXPECT_NEAR(distance, c.distance, distanceTolerance);
        EXPECT_NEAR(ra, c.ra, angleTolerance);
        EXPECT_NEAR(dec, c.dec, angleTolerance);
    }
}

TEST(LunarPosition, EclipticToEquatorial) {
    struct Case { double longitude, latitude, ra, dec; };
    const double tolerance = 1e-7;
    const Case cases[] = {
        {0, 0, 0, 0},
        {90, 0, 90, 23.43929111111111},      // the obliquity itself
        {180, 5, 181.9931456, 4.5864867},
        {300, 0, 302.1812592, -20.1503689},  // arctangent negative: plus 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.longitude << " " << c.latitude);
        double ra, dec;
        EclipticToEquatorial(2451545.0, c.longitude, c.latitude, &ra, &dec);
        EXPECT_NEAR(ra, c.ra, tolerance);
        EXPECT_NEAR(dec, c.dec, tolerance);
    }
}

TEST(LunarPosition, RightAscensionAlwaysReduced) {
    for (double jd = 2451545.0; jd < 2451545.0 + 60.0; jd += 0.37) {
        SCOPED_TRACE(jd);
        double lambda, beta, distance, ra, dec;
        MoonPosition(jd, &lambda, &beta, &distance);
        EclipticToEquatorial(jd, lambda, beta, &ra, &dec);
        EXPECT_GE(ra, 0.0);
        EXPECT_LT(ra, 360.0);
        EXPECT_LT(std::fabs(beta), 5.5);
        EXPECT_LT(std::fabs(dec), 29.0);
    }
}

// ---------------------------------------------------------------------------
// The Moon's phase

TEST(LunarPhase, MoonPhaseReferenceValues) {
    struct Case {
        double julianDate, phase, illuminated, age, moonDistance, moonDiameter, sunDistance,
            sunDiameter;
    };
    // Tolerances per column: fractions, days, km, degrees.
    const double fractionTolerance = 1e-9;
    const double dayTolerance = 1e-7;
    const double kmTolerance = 1e-3;
    const double degreeTolerance = 1e-9;
    const Case cases[] = {
        {2444238.5, 0.419848450, 0.937923775, 12.3983719, 379955.370, 0.524161977,
         147102618.815, 0.542171819},
        {2451545.0, 0.840872319, 0.229776783, 24.8314546, 400216.397, 0.497626183,
         147098830.852, 0.542185781},
        {2453736.5, 0.032796058, 0.010578053, 0.9684869, 366808.121, 0.542949152,
         147098754.266, 0.542186063},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDate);
        double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
        const double p = MoonPhase(c.julianDate, &illuminated, &age, &moonDistance,
                                   &moonDiameter, &sunDistance, &sunDiameter);
        EXPECT_NEAR(p, c.phase, fractionTolerance);
        EXPECT_NEAR(illuminated, c.illuminated, fractionTolerance);
        EXPECT_NEAR(age, c.age, dayTolerance);
        EXPECT_NEAR(moonDistance, c.moonDistance, kmTolerance);
        EXPECT_NEAR(moonDiameter, c.moonDiameter, degreeTolerance);
        EXPECT_NEAR(sunDistance, c.sunDistance, kmTolerance);
        EXPECT_NEAR(sunDiameter, c.sunDiameter, degreeTolerance);
    }
}

TEST(LunarPhase, QuartersOf2000January) {
    struct Case { double julianDate, phase, tolerance; };
    const Case cases[] = {
        {2451550.2597222, 0.9996735, 1e-7},   // January 6, 18:14 UT, new Moon
        {2451558.0652778, 0.2504281, 1e-7},   // January 14, 13:34 UT, first quarter
        {2451564.6944444, 0.4999685, 1e-7},   // January 21, 04:40 UT, full Moon
        {2451571.83125, 0.7494659, 1e-7},     // January 28, 07:57 UT, last quarter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDate);
        double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
        EXPECT_NEAR(MoonPhase(c.julianDate, &illuminated, &age, &moonDistance, &moonDiameter,
                              &sunDistance, &sunDiameter),
                    c.phase, c.tolerance);
    }
    double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
    MoonPhase(2451564.6944444, &illuminated, &age, &moonDistance, &moonDiameter, &sunDistance,
              &sunDiameter);
    EXPECT_GT(illuminated, 0.99999999);
}

TEST(LunarPhase, IdentitiesHoldForEveryDate) {
    // Some 2,900 dates, four centuries either side of 2000, at odd hours.
    for (double jd = 2305000.123; jd < 2597000.0; jd += 100.7371) {
        SCOPED_TRACE(jd);
        double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
        const double p = MoonPhase(jd, &illuminated, &age, &moonDistance, &moonDiameter,
                                   &sunDistance, &sunDiameter);
        ASSERT_GE(p, 0.0);
        ASSERT_LE(p, 1.0);
        EXPECT_NEAR(illuminated, (1.0 - std::cos(TwoPi * p)) / 2.0, 1e-12);
        EXPECT_NEAR(age, 29.53058868 * p, 1e-12);
        EXPECT_GE(illuminated, 0.0);
        EXPECT_LE(illuminated, 1.0);
    }
}

// ---------------------------------------------------------------------------
// Against a modern ephemeris, 1900-2100: each column within the accuracy that
// SunPosition, MoonPosition and MoonPhase state.

// a - b for angles, in -180..180 degrees.
static double AngleDifference(double a, double b) {
    return std::remainder(a - b, 360.0);
}

TEST(ModernEphemeris, SunMoonAndPhaseWithinTheirStatedAccuracy) {
    const double arcsecond = 1.0 / 3600.0;
    const double sunRightAscension = 38 * arcsecond, sunDeclination = 13 * arcsecond;
    const double sunDistance = 0.00008;  // AU
    const double sunLongitude = 36 * arcsecond;
    const double moonLongitude = 19 * arcsecond, moonLatitude = 5.5 * arcsecond;
    const double moonDistance = 13;                  // km
    const double phase = 0.365 / 360.0;              // of a cycle: 0.365 degrees of elongation
    const double illuminatedFraction = 0.0037;
    for (const EphemerisReference& r : ModernEphemeris) {
        SCOPED_TRACE(testing::Message() << std::setprecision(12) << r.julianDate);
        double ra, dec, radius, lambda;
        SunPosition(r.julianDate, &ra, &dec, &radius, &lambda);
        EXPECT_NEAR(AngleDifference(ra, r.sunRightAscension), 0, sunRightAscension);
        EXPECT_NEAR(dec, r.sunDeclination, sunDeclination);
        EXPECT_NEAR(radius, r.sunDistance, sunDistance);
        EXPECT_NEAR(AngleDifference(lambda, r.sunLongitude), 0, sunLongitude);

        double longitude, latitude, distance;
        MoonPosition(r.julianDate, &longitude, &latitude, &distance);
        EXPECT_NEAR(AngleDifference(longitude, r.moonLongitude), 0, moonLongitude);
        EXPECT_NEAR(latitude, r.moonLatitude, moonLatitude);
        EXPECT_NEAR(distance, r.moonDistance, moonDistance);

        double illuminated, age, moonDistanceOfPhase, moonDiameter, sunDistanceOfPhase,
            sunDiameter;
        const double p = MoonPhase(r.julianDate, &illuminated, &age, &moonDistanceOfPhase,
                                   &moonDiameter, &sunDistanceOfPhase, &sunDiameter);
        EXPECT_NEAR(AngleDifference(360 * p, 360 * r.phase) / 360, 0, phase);
        EXPECT_NEAR(illuminated, r.illuminatedFraction, illuminatedFraction);
    }
}
