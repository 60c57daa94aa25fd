// status_line_test.cpp - the status line's text in the regional formats
// (the worked examples and the edge cases), its bounds, the zone name
// conversion, the text slots, and the line kept whole inside narrow windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "display/saver_window.h"
#include "display/status_line.h"
#include "ephemeris/time_scales.h"
#include "platform/portable/portable.h"
#include "tests/display/render_helpers.h"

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

// ---------------------------------------------------------------------------
// The line inside narrow windows: shifted in from an edge, and drawn smaller
// where it is wider than the window, but always whole.

// The green ink of a window's rows top to bottom - 1, cropped to its bounding
// box; *stray counts the pixels there that are neither black nor green.
struct Ink {
    int left = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool SameShapeAs(const Ink& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

Ink InkOf(plat::Window window, int top, int bottom, int* stray) {
    const portable::Framebuffer fb = portable::WindowPixels(window);
    int x0 = fb.width, x1 = -1, y0 = bottom, y1 = -1;
    *stray = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < fb.width; ++x) {
            const uint32_t p = fb.pixels[size_t(y) * size_t(fb.stride) + size_t(x)];
            if (p == 0) continue;
            if ((p & 0xFF00FF) != 0) {
                ++*stray;
                continue;
            }
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    Ink ink;
    if (x1 < 0) return ink;
    ink.left = x0;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint32_t p = fb.pixels[size_t(y) * size_t(fb.stride) + size_t(x)];
            ink.pixels.push_back((p & 0xFF00FF) == 0 ? p : 0);
        }
    return ink;
}

// The ink of text drawn on its own from x = 0 in a window wide enough for
// it, in font (none: the stock font); *cells gets the width of its cells.
Ink ReferenceInk(const char* text, plat::Font font, int* cells) {
    plat::Window window = portable::CreateSoftwareWindow(4000, 120, nullptr);
    plat::Surface dc = plat::GetDC(window);
    plat::Font previous = font ? plat::SelectObject(dc, font) : nullptr;
    plat::SetBkMode(dc, plat::OPAQUE);
    plat::SetBkColor(dc, 0);
    plat::SetTextColor(dc, plat::Rgb(0, 255, 0));
    plat::Rect extent = {0, 0, 0, 0};
    plat::DrawTextA(dc, text, -1, &extent, plat::DT_CALCRECT | plat::DT_SINGLELINE);
    *cells = extent.right;
    plat::Rect band = {0, 0, 4000, 110};
    plat::DrawTextA(dc, text, -1, &band, plat::DT_SINGLELINE | plat::DT_BOTTOM | plat::DT_NOCLIP);
    int stray = 0;
    Ink ink = InkOf(window, 0, 120, &stray);
    if (font) plat::SelectObject(dc, previous);
    portable::DestroySoftwareWindow(window);
    return ink;
}

enum class Placement { Centred, AtLeft, AtRight };

struct NarrowCase {
    const char* name;
    int width, height, fontSize, seed;
    bool smaller;  // drawn in a smaller font than the window's own
    Placement placement;
};

TEST(StatusLineOnNarrowWindows, WholeLineInsideTheClientArea) {
    const NarrowCase cases[] = {
        {"600x1000: centred it loses its first digit", 600, 1000, 16, 9, false, Placement::AtLeft},
        {"map at the left of a wide window", 1300, 300, 24, 4, false, Placement::AtLeft},
        {"map at the right of a wide window", 1300, 300, 24, 5, false, Placement::AtRight},
        {"1201x1001: room over the map", 1201, 1001, 16, 9, false, Placement::Centred},
        {"600x1000 on a 4K screen", 600, 1000, 36, 9, true, Placement::AtLeft},
        {"240 wide", 240, 400, 12, 3, true, Placement::AtLeft},
        {"120 wide", 120, 300, 12, 3, true, Placement::AtRight},
    };
    const int64_t moment = 1798048800;  // 18:00 UTC, 23 December 2026
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        portable::SetFontSize(c.fontSize, 0);
        const int objectsBefore = portable::LiveObjectCount();
        plat::Window window = render::StartSaver(c.width, c.height, moment, 16, "UTC", c.seed);
        const plat::Rect map = MapRect;
        ASSERT_GE(map.top, LineHeight);
        char face[plat::LF_FACESIZE] = "";
        plat::GetTextFaceA(plat::GetDC(window), sizeof face, face);

        // The relayout's line, a tick a second later, and one a day later
        // (the same minute: the line alone, with another weekday, drawn here
        // on a cleared band); the line keeps its size from one to the next.
        int firstFound = -1;
        for (const int step : {0, 1000, 86400 * 1000}) {
            SCOPED_TRACE(step);
            if (step > 1000) {
                const plat::Rect above = {0, 0, c.width, map.top};
                plat::FillRect(plat::GetDC(window), &above, plat::GetStockObject(plat::BLACK_BRUSH));
            }
            if (step > 0) {
                portable::AdvanceTestClock(step);
                portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);
            }
            std::tm now = {};
            CaptureClock(&now, 1);
            char text[80];
            BuildStatusText(&now, text, sizeof text);

            int stray = 0;
            EXPECT_EQ(InkOf(window, 0, map.top - LineHeight, &stray).width, 0);
            const Ink ink = InkOf(window, map.top - LineHeight, map.top, &stray);
            EXPECT_EQ(stray, 0);
            ASSERT_GT(ink.width, 0);
            // Inside the client area, with room to spare: a cut glyph would
            // touch the edge.
            EXPECT_GT(ink.left, 0);
            EXPECT_LT(ink.left + ink.width, c.width);

            // The whole text, in the window's own font or a smaller one of
            // its face: the same ink as the text drawn on its own.
            int cells = 0;
            int found = -1;  // 0: the window's own font, else a cell height
            Ink reference = ReferenceInk(text, nullptr, &cells);
            if (ink.SameShapeAs(reference)) found = 0;
            for (int h = LineHeight - 1; found < 0 && h >= 1; --h) {
                plat::Font font = plat::CreateFontA(h, 0, 0, 0, plat::FW_NORMAL, 0, 0, 0,
                                                    plat::DEFAULT_CHARSET, plat::OUT_TT_PRECIS,
                                                    plat::CLIP_DEFAULT_PRECIS, plat::ANTIALIASED_QUALITY,
                                                    0, face);
                reference = ReferenceInk(text, font, &cells);
                plat::DeleteObject(font);
                if (ink.SameShapeAs(reference)) found = h;
            }
            ASSERT_GE(found, 0) << "the drawn line is not the whole text \"" << text << "\"";
            EXPECT_EQ(found > 0, c.smaller) << "cell height " << found;
            if (firstFound < 0) firstFound = found;
            EXPECT_EQ(found, firstFound);
            EXPECT_LE(cells, c.width);

            // Where the cells stand: centred on the map as DT_CENTER centres
            // them, shifted in where that is past an edge. The row's placement
            // is that of its first line; another weekday may change it.
            const int centred = map.left + (map.right - map.left - cells) / 2;
            const int cellsLeft = ink.left - reference.left;
            EXPECT_EQ(cellsLeft, std::clamp(centred, 0, c.width - cells));
            if (step == 0) switch (c.placement) {
                case Placement::Centred: EXPECT_EQ(cellsLeft, centred); break;
                case Placement::AtLeft: EXPECT_LT(centred, 0); break;
                case Placement::AtRight: EXPECT_GT(centred, c.width - cells); break;
            }
        }
        render::StopSaver(window);
        EXPECT_EQ(portable::LiveObjectCount(), objectsBefore);  // the smaller font released
    }
    portable::SetFontSize(0, 0);
}

}  // namespace
