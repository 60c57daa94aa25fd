// clock_test.cpp - CaptureClock and the portable clock: the test clock, the
// zone rule in effect, the daylight-saving answer and the zone names, also
// at the instants a zone changes its kind of time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "display/status_line.h"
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

// Unix seconds of "YYYY-MM-DDTHH:MM:SSZ".
static int64_t UtcSeconds(const char* text) {
    std::tm t{};
    EXPECT_NE(strptime(text, "%Y-%m-%dT%H:%M:%SZ", &t), nullptr) << text;
    return static_cast<int64_t>(timegm(&t));
}

// The zone name the status line shows, for a table of zones and instants, is
// what strftime's %Z gives for that instant, and the record's offset of the
// kind in effect is localtime_r's. The rows run in order, one clock reading
// after the other, so a zone's transitions are also passed the way a running
// saver passes them.
TEST_F(ClockTest, TheRecordDescribesTheKindOfTimeInEffect) {
    struct Row {
        const char* zone;
        const char* instant;
        int around;        // 1: also the second before and the second after
        const char* name;  // what the C library gives, stated where it matters; null: not stated
    };
    const Row rows[] = {
        // Before a zone changes its standard offset: the name of the day.
        {"America/Nuuk", "2023-03-24T12:00:00Z", 0, "-03"},
        {"America/Nuuk", "2023-03-26T01:00:00Z", 1, "-02"},   // -03 to -02, both standard
        {"Pacific/Kiritimati", "1994-12-31T09:59:59Z", 0, "-10"},
        {"Pacific/Kiritimati", "1994-12-31T10:00:00Z", 1, "+14"},  // the day skipped
        {"Pacific/Apia", "2011-12-30T09:59:59Z", 0, "-10"},
        {"Pacific/Apia", "2011-12-30T10:00:00Z", 1, "+14"},   // in daylight-saving time
        {"Pacific/Apia", "2012-03-31T14:00:00Z", 1, "+13"},
        // Daylight-saving transitions, north and south, of an hour, half an
        // hour, two hours, and Ireland's, whose winter time counts as the
        // daylight kind.
        {"Europe/Berlin", "2026-03-29T01:00:00Z", 1, "CEST"},
        {"Europe/Berlin", "2026-10-25T01:00:00Z", 1, "CET"},
        {"America/New_York", "2026-03-08T07:00:00Z", 1, "EDT"},
        {"America/New_York", "2026-11-01T06:00:00Z", 1, "EST"},
        {"Australia/Sydney", "2026-04-04T16:00:00Z", 1, "AEST"},
        {"Australia/Lord_Howe", "2026-04-04T15:00:00Z", 1, "+1030"},
        {"Antarctica/Troll", "2026-03-29T01:00:00Z", 1, "+02"},
        {"Europe/Dublin", "2026-03-29T01:00:00Z", 1, "IST"},
        {"Europe/Dublin", "2026-01-15T12:00:00Z", 0, "GMT"},
        {"UTC", "2026-06-21T12:00:00Z", 0, "UTC"},
        {"Asia/Tokyo", "2026-06-21T12:00:00Z", 0, "JST"},
        {"XST0XDT,M6.1.0,M6.2.0", "2006-06-04T02:00:00Z", 1, "XDT"},
    };
    for (const Row& row : rows) {
        portable::SetTimeZone(row.zone);
        const int64_t at = UtcSeconds(row.instant);
        for (int64_t t = at - row.around; t <= at + row.around; ++t) {
            SCOPED_TRACE(testing::Message() << row.zone << " at " << row.instant << " "
                                            << std::showpos << t - at);
            const time_t instant = static_cast<time_t>(t);
            std::tm expected{};
            localtime_r(&instant, &expected);
            char name[64];
            std::strftime(name, sizeof name, "%Z", &expected);
            if (t == at && row.name != nullptr) {
                ASSERT_STREQ(name, row.name) << "the zone data differ from the table";
            }

            portable::SetTestClock(t, 0);
            plat::TimeZoneInformation zone;
            const uint32_t answer = plat::GetTimeZoneInformation(&zone);
            EXPECT_EQ(answer == plat::TIME_ZONE_ID_DAYLIGHT, expected.tm_isdst > 0);
            const bool inDaylight = answer == plat::TIME_ZONE_ID_DAYLIGHT;
            EXPECT_EQ(Narrow(inDaylight ? zone.DaylightName : zone.StandardName), name);
            EXPECT_EQ(-(zone.Bias + (inDaylight ? zone.DaylightBias : zone.StandardBias)) * 60,
                      expected.tm_gmtoff);

            // And as the status line takes it: the names read at window
            // creation, the one in effect chosen by the clock reading.
            ReadTimeZoneNames();
            std::tm now{};
            CaptureClock(&now, 1);
            EXPECT_EQ(std::string(ZoneNames[now.tm_isdst != 0 ? 1 : 0]), name);
            EXPECT_EQ(now.tm_hour, expected.tm_hour);
        }
    }
}

// A TZ that names a FIFO or a device is UTC, with one warning, and the
// reading does not wait on it (in a child that an alarm would end).
TEST_F(ClockTest, AZoneFileThatIsNoPlainFileIsUtc) {
    char folder[] = "/tmp/terralume-zone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/zone";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& tz : {fifo, ":" + fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(tz);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        if (child == 0) {
            alarm(60);
            dup2(pipeEnds[1], 2);
            portable::SetTimeZone(tz.c_str());
            portable::SetTestClock(1151755200, 0);  // 2006-07-01T12:00:00Z
            std::tm now{};
            CaptureClock(&now, 1);
            CaptureClock(&now, 1);
            plat::TimeZoneInformation zone;
            plat::GetTimeZoneInformation(&zone);
            _exit(now.tm_hour == 12 && zone.Bias == 0 && Narrow(zone.StandardName) == "UTC" ? 0 : 1);
        }
        close(pipeEnds[1]);
        std::string err;
        char buffer[512];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) err.append(buffer, size_t(n));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the reading did not end within 60 s (signal "
                                        << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not UTC";
        EXPECT_EQ(err, "terralume: the time zone file " + tz.substr(tz[0] == ':') +
                           " is not a regular file; using UTC\n");
    }
    unlink(fifo.c_str());
    rmdir(folder);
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
