// clock_test.cpp - CaptureClock and the portable clock: the test clock, the
// zone rule in effect, the daylight-saving answer and the zone names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "ephemeris/time_scales.h"
#include "platform/portable/portable.h"

namespace {

std::string Narrow(const uint16_t* name) {
    std::string s;
    for (; *name != 0; ++name) {
        s += static_cast<char>(*name);
    }
    return s;
}

class ClockTest : public testing::Test {
protected:
    void TearDown() override {
        portable::UseSystemClock();
        portable::SetTimeZone(nullptr);
    }
};

}  // namespace

// A reading of 2006 March 26, 01:30:15.999, a Sunday, on the clock asked for.
TEST_F(ClockTest, CaptureClockFillsTheRecord) {
    struct Case {
        const char* zone;
        int64_t unixSeconds;  // the instant whose reading is 01:30:15 on the clock below
        int local;
        int isdst;
    };
    const Case cases[] = {
        {"UTC", 1143336615, 1, 0},               // local = UTC, no daylight time
        {"UTC", 1143336615, 0, 0},
        {"Europe/London", 1143336615, 0, 1},     // UTC reading, London already on BST
        {"Australia/Sydney", 1143297015, 1, 1},  // local reading, Sydney still on AEDT
        {"Asia/Tokyo", 1143336615, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " local " << c.local);
        portable::SetTimeZone(c.zone);
        portable::SetTestClock(c.unixSeconds, 999);
        std::tm record{};
        record.tm_yday = 77;
        record.tm_isdst = -5;
        CaptureClock(&record, c.local);
        EXPECT_EQ(record.tm_year, 106);
        EXPECT_EQ(record.tm_mon, 2);
        EXPECT_EQ(record.tm_mday, 26);
        EXPECT_EQ(record.tm_hour, 1);
        EXPECT_EQ(record.tm_min, 30);
        EXPECT_EQ(record.tm_sec, 15);  // milliseconds dropped, not rounded
        EXPECT_EQ(record.tm_wday, 0);
        EXPECT_EQ(record.tm_isdst, c.isdst);
        EXPECT_EQ(record.tm_yday, 77);  // left as it was
    }
}

TEST_F(ClockTest, TimeZoneAnswerAndNames) {
    struct Case {
        const char* zone;
        int64_t unixSeconds;
        uint32_t answer;
        int32_t bias, daylightBias;
        const char* standardName;
        const char* daylightName;
    };
    const Case cases[] = {
        {"Europe/London", 1151755200, plat::TIME_ZONE_ID_DAYLIGHT, 0, -60, "GMT", "BST"},  // July
        {"Europe/London", 1143336615 - 3600, plat::TIME_ZONE_ID_STANDARD, 0, -60, "GMT", "BST"},
        {"America/New_York", 1151755200, plat::TIME_ZONE_ID_DAYLIGHT, 300, -60, "EST", "EDT"},
        {"Australia/Sydney", 1151755200, plat::TIME_ZONE_ID_STANDARD, -600, -60, "AEST", "AEDT"},
        {"Asia/Tokyo", 1151755200, plat::TIME_ZONE_ID_UNKNOWN, -540, 0, "JST", nullptr},
        {"UTC", 1151755200, plat::TIME_ZONE_ID_UNKNOWN, 0, 0, "UTC", nullptr},
        // Daylight-saving time for one week in June (4-11 June 2006), seen
        // from January: still a zone that keeps it.
        {"XST0XDT,M6.1.0,M6.2.0", 1137326400, plat::TIME_ZONE_ID_STANDARD, 0, -60, "XST", "XDT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " at " << c.unixSeconds);
        portable::SetTimeZone(c.zone);
        portable::SetTestClock(c.unixSeconds, 0);
        plat::TimeZoneInformation zone;
        EXPECT_EQ(plat::GetTimeZoneInformation(&zone), c.answer);
        EXPECT_EQ(zone.Bias, c.bias);
        EXPECT_EQ(zone.StandardBias, 0);
        EXPECT_EQ(zone.DaylightBias, c.daylightBias);
        EXPECT_EQ(Narrow(zone.StandardName), c.standardName);
        if (c.daylightName != nullptr) {
            EXPECT_EQ(Narrow(zone.DaylightName), c.daylightName);
        }
    }
}

TEST_F(ClockTest, CaptureClockRefreshesTheModuleRecord) {
    portable::SetTimeZone("Europe/London");
    portable::SetTestClock(1151755200, 0);
    TimeZoneRecord = plat::TimeZoneInformation{};
    std::tm record{};
    CaptureClock(&record, 1);
    EXPECT_EQ(Narrow(TimeZoneRecord.StandardName), "GMT");
    EXPECT_EQ(Narrow(TimeZoneRecord.DaylightName), "BST");
    EXPECT_EQ(record.tm_hour, 13);  // noon UTC is 13:00 BST
    EXPECT_EQ(record.tm_isdst, 1);
}

TEST_F(ClockTest, TestClockMovesOnlyWhenAdvanced) {
    portable::SetTimeZone("UTC");
    portable::SetTestClock(1143336615, 999);
    const uint32_t tick = plat::GetTickCount();
    plat::SystemTime before;
    plat::GetSystemTime(&before);
    EXPECT_EQ(before.wSecond, 15);
    EXPECT_EQ(before.wMilliseconds, 999);
    EXPECT_EQ(before.wDayOfWeek, 0);
    EXPECT_EQ(plat::GetTickCount(), tick);

    portable::AdvanceTestClock(1);  // carries into the next second
    plat::SystemTime after;
    plat::GetSystemTime(&after);
    EXPECT_EQ(after.wSecond, 16);
    EXPECT_EQ(after.wMilliseconds, 0);
    EXPECT_EQ(plat::GetTickCount(), tick + 1);

    portable::AdvanceTestClock(60 * 60 * 1000 - 1);
    plat::GetLocalTime(&after);
    EXPECT_EQ(after.wHour, 2);
    EXPECT_EQ(after.wMinute, 30);
    EXPECT_EQ(after.wSecond, 15);
    EXPECT_EQ(after.wMilliseconds, 999);
    EXPECT_EQ(plat::GetTickCount(), tick + 3600000u);
}

TEST_F(ClockTest, SystemClockAndZoneRestored) {
    const char* original = std::getenv("TZ");
    const std::string saved = original != nullptr ? original : "";
    const bool wasSet = original != nullptr;

    portable::SetTestClock(0, 0);
    portable::UseSystemClock();
    plat::SystemTime now;
    plat::GetSystemTime(&now);
    EXPECT_GE(now.wYear, 2024);
    const uint32_t a = plat::GetTickCount();
    const uint32_t b = plat::GetTickCount();
    EXPECT_LE(b - a, 1000u);

    portable::SetTimeZone("Asia/Tokyo");
    EXPECT_STREQ(std::getenv("TZ"), "Asia/Tokyo");
    portable::SetTimeZone(nullptr);
    const char* restored = std::getenv("TZ");
    EXPECT_EQ(restored != nullptr, wasSet);
    if (wasSet) {
        EXPECT_EQ(std::string(restored), saved);
    }
}
