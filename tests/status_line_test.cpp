// status_line_test.cpp - the status line's text in the regional formats
// (the worked examples and the edge cases), its bounds, the zone name
// conversion, the text slots, and where the line is drawn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "display/saver_window.h"
#include "display/status_line.h"
#include "platform/portable/portable.h"

namespace {

void SetLocale(int clock, int dateOrder, const char* dateSeparator, const char* am = "AM",
               const char* pm = "PM", const char* timeSeparator = ":") {
    LocaleSettings = {};
    LocaleSettings.clock = clock;
    LocaleSettings.dateOrder = dateOrder;
    std::snprintf(LocaleSettings.dateSeparator, sizeof LocaleSettings.dateSeparator, "%s",
                  dateSeparator);
    std::snprintf(LocaleSettings.timeSeparator, sizeof LocaleSettings.timeSeparator, "%s",
                  timeSeparator);
    std::snprintf(LocaleSettings.suffixes[0], sizeof LocaleSettings.suffixes[0], "%s", am);
    std::snprintf(LocaleSettings.suffixes[1], sizeof LocaleSettings.suffixes[1], "%s", pm);
}

std::tm Moment(int year, int month, int day, int weekday, int hour, int minute, int second,
               int isdst) {
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_wday = weekday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = isdst;
    return t;
}

// In the C locale, whatever the environment's: its weekday names are the
// string table's own.
class StatusLine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStatusLineState();
        plat::PreviewMode = 0;
        const char* old = std::getenv("LC_ALL");
        hadLocale = old != nullptr;
        savedLocale = old ? old : "";
        setenv("LC_ALL", "C", 1);
    }
    void TearDown() override {
        ResetStatusLineState();
        plat::PreviewMode = 0;
        if (hadLocale) setenv("LC_ALL", savedLocale.c_str(), 1); else unsetenv("LC_ALL");
        unsetenv("LOCPATH");
    }
    bool hadLocale = false;
    std::string savedLocale;
};

// ---------------------------------------------------------------------------
// The worked examples: the whole text between its framing blanks.

struct ExampleCase {
    int clock, dateOrder;
    const char* dateSeparator;
    std::tm now;
    const char* zone;  // the name in effect (the other one is "unused")
    const char* text;
};

TEST_F(StatusLine, WorkedExamples) {
    const ExampleCase cases[] = {
        {0, 0, "/", Moment(2006, 7, 5, 3, 14, 7, 9, 1), "Pacific Daylight Time",
         "2:07:09 PM Pacific Daylight Time Wednesday 7/05/2006"},
        {1, 1, ".", Moment(2006, 7, 5, 3, 14, 7, 9, 1), "W. Europe Daylight Time",
         "14:07:09 W. Europe Daylight Time Wednesday 5.07.2006"},
        {1, 2, "/", Moment(2006, 7, 5, 3, 9, 5, 3, 0), "Tokyo Standard Time",
         "09:05:03 Tokyo Standard Time Wednesday 2006/07/05"},
        {0, 1, "/", Moment(2007, 1, 1, 1, 0, 30, 0, 0), "GMT Standard Time",
         "12:30:00 AM GMT Standard Time Monday 1/01/2007"},
        {0, 2, "-", Moment(2006, 12, 31, 0, 12, 0, 5, 1), "AUS Eastern Daylight Time",
         "12:00:05 PM AUS Eastern Daylight Time Sunday 2006-12-31"},
    };
    for (const ExampleCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetLocale(c.clock, c.dateOrder, c.dateSeparator);
        const int inEffect = c.now.tm_isdst != 0 ? 1 : 0;
        std::strcpy(ZoneNames[inEffect], c.zone);
        std::strcpy(ZoneNames[1 - inEffect], "unused");
        char text[80];
        BuildStatusText(&c.now, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string("   ") + c.text + "   ");
    }
}

// ---------------------------------------------------------------------------
// The clock time and the date.

TEST_F(StatusLine, ClockTime) {
    struct {
        int clock;
        const char* am;
        const char* pm;
        int hour, minute, second;
        const char* text;
    } cases[] = {
        {0, "AM", "PM", 0, 0, 0, "12:00:00 AM"},   // midnight: 12 with the morning suffix
        {0, "AM", "PM", 11, 59, 59, "11:59:59 AM"},
        {0, "AM", "PM", 12, 0, 0, "12:00:00 PM"},  // noon: 12 with the afternoon suffix
        {0, "AM", "PM", 13, 5, 7, "1:05:07 PM"},   // no leading zero in the 12-hour hour
        {0, "AM", "PM", 23, 9, 1, "11:09:01 PM"},
        {2, "AM", "PM", 13, 5, 7, "1:05:07 PM"},   // any iTime but 1 is the 12-hour clock
        {-1, "AM", "PM", 9, 5, 7, "9:05:07 AM"},
        {0, "", "PM", 0, 30, 0, "12:30:00 "},      // empty suffix: the pattern's blank stays
        {1, "AM", "PM", 9, 5, 3, "09:05:03"},      // 24-hour hour always has two digits
        {1, "AM", "PM", 0, 0, 0, "00:00:00"},
        {1, "AM", "PM", 23, 59, 59, "23:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetLocale(c.clock, 0, "/", c.am, c.pm);
        char out[TextSlotSize];
        FormatClockTime(c.hour, c.minute, c.second, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(StatusLine, CalendarDate) {
    struct {
        int dateOrder;
        const char* separator;
        int day, month, year, weekday;
        const char* text;
    } cases[] = {
        {0, "/", 5, 7, 2006, 3, "Wednesday 7/05/2006"},
        {1, "/", 5, 7, 2006, 3, "Wednesday 5/07/2006"},
        {2, "/", 5, 7, 2006, 3, "Wednesday 2006/07/05"},  // the day has two digits last
        {3, "/", 5, 7, 2006, 3, "Wednesday 7/05/2006"},   // any other iDate: month, day, year
        {1, ".", 31, 12, 2006, 0, "Sunday 31.12.2006"},
        {0, "/", 1, 1, 5, 6, "Saturday 1/01/05"},         // the year has at least two digits
        {1, "-", 9, 11, 12345, 4, "Thursday 9-11-12345"},
        {0, "/", 2, 3, 2000, 1, "Monday 3/02/2000"},
        {0, "/", 2, 3, 2000, 2, "Tuesday 3/02/2000"},
        {0, "/", 2, 3, 2000, 5, "Friday 3/02/2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetLocale(0, c.dateOrder, c.separator);
        char out[TextSlotSize];
        FormatCalendarDate(c.day, c.month, c.year, c.weekday, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(StatusLine, AnyNonZeroIsdstSelectsTheDaylightName) {
    SetLocale(1, 1, ".");
    std::strcpy(ZoneNames[0], "STD");
    std::strcpy(ZoneNames[1], "DST");
    for (int isdst : {0, 1, 2, -1, 1000}) {
        std::tm now = Moment(2006, 7, 5, 3, 14, 7, 9, isdst);
        char text[80];
        BuildStatusText(&now, text, sizeof text);
        EXPECT_EQ(std::string(text),
                  std::string("   14:07:09 ") + (isdst ? "DST" : "STD") + " Wednesday 5.07.2006   ");
    }
    // An empty name leaves two blanks side by side.
    ZoneNames[0][0] = '\0';
    std::tm now = Moment(2006, 7, 5, 3, 14, 7, 9, 0);
    char text[80];
    BuildStatusText(&now, text, sizeof text);
    EXPECT_STREQ(text, "   14:07:09  Wednesday 5.07.2006   ");
}

// ---------------------------------------------------------------------------
// Bounds: nothing is written past a buffer, whatever the inputs hold.

TEST_F(StatusLine, FormattingStaysInsideItsBuffers) {
    // Settings without their terminators, a zone name filling its whole field.
    std::memset(&LocaleSettings, 'x', sizeof LocaleSettings);
    LocaleSettings.clock = 0;
    LocaleSettings.dateOrder = 0;
    std::memset(ZoneNames, 'Z', sizeof ZoneNames);
    std::tm now = Moment(2006, 7, 5, 3, 14, 7, 9, 1);
    now.tm_year = 2147481747;  // a year of ten digits

    char guarded[120];
    for (size_t size : {size_t(1), size_t(2), size_t(5), size_t(13), size_t(80)}) {
        SCOPED_TRACE(size);
        std::memset(guarded, '#', sizeof guarded);
        BuildStatusText(&now, guarded, size);
        EXPECT_EQ(std::strlen(guarded), size - 1);
        for (size_t i = size; i < sizeof guarded; i++) ASSERT_EQ(guarded[i], '#') << i;

        std::memset(guarded, '#', sizeof guarded);
        FormatClockTime(14, 7, 9, guarded, size);
        EXPECT_LE(std::strlen(guarded), size - 1);
        for (size_t i = size; i < sizeof guarded; i++) ASSERT_EQ(guarded[i], '#') << i;

        std::memset(guarded, '#', sizeof guarded);
        FormatCalendarDate(31, 12, 2147483647, 3, guarded, size);
        EXPECT_LE(std::strlen(guarded), size - 1);
        for (size_t i = size; i < sizeof guarded; i++) ASSERT_EQ(guarded[i], '#') << i;
    }
    // The separators and suffixes are cut to their fields.
    char out[TextSlotSize];
    FormatClockTime(14, 7, 9, out, sizeof out);
    EXPECT_STREQ(out, "2x07x09 xxxx");

    // Out-of-range fields are formatted, not looked up beyond the tables.
    SetLocale(0, 0, "/");
    FormatClockTime(36, 7, 9, out, sizeof out);
    EXPECT_STREQ(out, "12:07:09 PM");
    FormatCalendarDate(1, 1, 2006, 9, out, sizeof out);
    EXPECT_STREQ(out, " 1/01/2006");
}

// ---------------------------------------------------------------------------
// The zone name conversion.

TEST_F(StatusLine, ZoneNameConversion) {
    struct {
        std::u16string units;  // the field's 32 units, as many as given
        std::string bytes;
    } cases[] = {
        {u"Tokyo Standard Time", "Tokyo Standard Time"},
        {u"Z\u00fcrich", "Z\xfc" "rich"},                 // Latin-1 keeps its codes
        {u"Kyiv \u0422\u0438\u043c\u0435", "Kyiv "},      // cut before the first unit above 255
        {u"\u65e5\u672c", ""},                            // which may leave nothing
        {u"ab\u00ff\u0100cd", "ab\xff"},
        {std::u16string(32, u'A'), std::string(32, 'A')},  // a full field with no terminator
    };
    for (const auto& c : cases) {
        uint16_t field[32] = {};
        for (size_t i = 0; i < c.units.size() && i < 32; i++) field[i] = c.units[i];
        char out[128];
        std::memset(out, '#', sizeof out);
        ConvertZoneName(field, 32, out, sizeof out);
        EXPECT_EQ(std::string(out), c.bytes);
    }
    // The output's size bounds it too.
    uint16_t field[32] = {'a', 'b', 'c', 'd', 0};
    char small[3] = {'#', '#', '#'};
    ConvertZoneName(field, 32, small, sizeof small);
    EXPECT_STREQ(small, "ab");
}

TEST_F(StatusLine, ZoneNamesComeFromTheTimeZoneRecord) {
    portable::SetTimeZone("JST-9");
    ReadTimeZoneNames();
    EXPECT_STREQ(ZoneNames[0], "JST");
    portable::SetTimeZone(nullptr);
}

// ---------------------------------------------------------------------------
// Text slots.

TEST_F(StatusLine, TenSlotsRotate) {
    const char* first = LoadTextSlot(16);
    EXPECT_STREQ(first, "Sunday");
    for (int i = 1; i < 10; i++) EXPECT_NE(LoadTextSlot(17), first);
    const char* eleventh = LoadTextSlot(22);
    EXPECT_EQ(eleventh, first);
    EXPECT_STREQ(first, "Saturday");
    // A missing entry gives an empty text.
    EXPECT_STREQ(LoadTextSlot(9999), "");
    // The weekday name and the pattern of one date lie in different slots,
    // wherever the rotation stands.
    SetLocale(0, 1, "/");
    for (int i = 0; i < 10; i++) {
        char out[TextSlotSize];
        FormatCalendarDate(5, 7, 2006, 3, out, sizeof out);
        EXPECT_STREQ(out, "Wednesday 5/07/2006");
        LoadTextSlot(16);
    }
}

// ---------------------------------------------------------------------------
// The regional settings, read once at creation.

TEST_F(StatusLine, LocaleSettingsFromTheProfileCutToTheirFields) {
    char folder[] = "/tmp/terralume-intl-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/terralume.conf";
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs("[intl]\niDate=1\niTime=0\nsDate=--\ns1159=\ns2359=ABCDEF\n", file);
    std::fclose(file);
    portable::SetSettingsFile(path.c_str());
    ReadLocaleSettings();
    EXPECT_EQ(LocaleSettings.dateOrder, 1);
    EXPECT_EQ(LocaleSettings.clock, 0);
    EXPECT_STREQ(LocaleSettings.dateSeparator, "-");
    EXPECT_STREQ(LocaleSettings.timeSeparator, ":");  // absent: the default
    EXPECT_STREQ(LocaleSettings.suffixes[0], "");
    EXPECT_STREQ(LocaleSettings.suffixes[1], "ABCD");
    std::tm now = Moment(2007, 1, 1, 1, 0, 30, 0, 0);
    std::strcpy(ZoneNames[0], "GMT");
    char text[80];
    BuildStatusText(&now, text, sizeof text);
    EXPECT_STREQ(text, "   12:30:00  GMT Monday 1-01-2007   ");
    portable::SetSettingsFile(nullptr);
    std::remove(path.c_str());
    rmdir(folder);
}

// The whole text in the user's locale, read as the saver reads it at window
// creation: the locale's clock, date order, separators and weekday names,
// and the [intl] section over them, in UTF-8 from the file to the text.
TEST_F(StatusLine, TextInTheUsersLocale) {
    struct Row {
        const char* locale;
        const char* intl;  // the settings file's [intl] lines, or null
        const char* text;  // at Sunday 21 June 2026, 14:07:09, zone "ZZZ"
    };
    const Row rows[] = {
        {"C", nullptr, "14:07:09 ZZZ Sunday 6/21/2026"},
        {"C.UTF-8", nullptr, "14:07:09 ZZZ Sunday 6/21/2026"},
        {"de_DE.UTF-8", nullptr, "14:07:09 ZZZ Sonntag 21.06.2026"},
        {"en_US.UTF-8", nullptr, "2:07:09 PM ZZZ Sunday 6/21/2026"},
        {"nb_NO.UTF-8", nullptr, "14.07.09 ZZZ s\xc3\xb8ndag 21.06.2026"},
        {"ms_MY.UTF-8", nullptr, "2:07:09 PM ZZZ Ahad 21/06/2026"},
        {"de_DE.UTF-8", "iTime=0\ns2359=nachm.\nsDate=\xe2\x82\xac\nsDayName0=So\n",
         "2:07:09 nach ZZZ So 21\xe2\x82\xac" "06\xe2\x82\xac" "2026"},
        {"C", "iTime=0\ns2359=\xce\x9c\xce\x9c\xce\x9c\xce\x9c\xce\x9c\nsTime=\xc2\xb7\xc2\xb7\n",
         "2\xc2\xb7" "07\xc2\xb7" "09 \xce\x9c\xce\x9c\xce\x9c\xce\x9c ZZZ Sunday 6/21/2026"},
    };
    char folder[] = "/tmp/terralume-intl-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/terralume.conf";
    setenv("LOCPATH", TERRALUME_TEST_LOCALES, 1);
    std::string missing;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.locale << " " << (row.intl ? row.intl : ""));
        locale_t locale = newlocale(LC_TIME_MASK, row.locale, static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0)) {
            missing += std::string(" ") + row.locale;
            continue;
        }
        freelocale(locale);
        setenv("LC_ALL", row.locale, 1);
        std::remove(path.c_str());
        if (row.intl) std::ofstream(path) << "[intl]\n" << row.intl;
        portable::SetSettingsFile(path.c_str());
        ReadLocaleSettings();
        std::strcpy(ZoneNames[0], "ZZZ");
        std::strcpy(ZoneNames[1], "ZZZ");
        const std::tm now = Moment(2026, 6, 21, 0, 14, 7, 9, 0);
        char text[StatusTextSize];
        BuildStatusText(&now, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string("   ") + row.text + "   ");
    }
    portable::SetSettingsFile(nullptr);
    std::remove(path.c_str());
    rmdir(folder);
    if (!missing.empty()) GTEST_SKIP() << "no sources for" << missing;
}

}  // namespace
