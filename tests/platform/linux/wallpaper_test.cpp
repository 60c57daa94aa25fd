// wallpaper_test.cpp - the parts of `terralume wallpaper` that decide
// without a desktop: its options, the setter for a session, a --setter
// command's words, the home longitude from tzdata, and the KDE Plasma
// scripts (Plasma is not run here: its scripts are checked as text, and
// by node's parser where node is installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/options.h"
#include "platform/linux/wallpaper.h"

namespace {

using namespace desktop;

bool Parse(std::vector<std::string> words, options::CommandLine* line, std::string* error) {
    words.insert(words.begin(), "terralume");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return options::ParseCommandLine(int(argv.size()), argv.data(), nullptr, line, error);
}

TEST(WallpaperOptions, DefaultsAndValues) {
    options::CommandLine line;
    std::string error;
    ASSERT_TRUE(Parse({"wallpaper"}, &line, &error)) << error;
    EXPECT_EQ(line.mode, options::ModeWallpaper);
    EXPECT_EQ(line.wallpaperEvery, 5);
    EXPECT_FALSE(line.wallpaperOnce);
    EXPECT_FALSE(line.style);           // realistic, whatever the setting says
    EXPECT_FALSE(line.wallpaperFit);    // by each monitor's shape
    EXPECT_EQ(line.centre, 0);
    EXPECT_FALSE(line.showMoon);        // the setting

    ASSERT_TRUE(Parse({"wallpaper", "--every", "60", "-once", "--style=classic", "--fit", "cover", "--centre",
                       "-74.5", "--no-moon", "--setter", "feh --bg-fill {}"},
                      &line, &error))
        << error;
    EXPECT_EQ(line.wallpaperEvery, 60);
    EXPECT_TRUE(line.wallpaperOnce);
    EXPECT_EQ(line.style, MapStyle::Classic);
    EXPECT_EQ(line.wallpaperFit, MapFit::Cover);
    EXPECT_DOUBLE_EQ(line.centre, -74.5);
    EXPECT_EQ(line.showMoon, false);
    EXPECT_EQ(line.wallpaperSetter, "feh --bg-fill {}");

    ASSERT_TRUE(Parse({"wallpaper", "--centre", "home", "--disable"}, &line, &error) == false);
    ASSERT_TRUE(Parse({"wallpaper", "--centre", "home"}, &line, &error)) << error;
    EXPECT_TRUE(line.wallpaperHome);
    ASSERT_TRUE(Parse({"wallpaper", "--enable"}, &line, &error)) << error;
    EXPECT_EQ(line.wallpaperService, options::ServiceEnable);
}

// The wallpaper draws in true colour: of its options only the twilight
// lines with --style classic cannot show, and cost a line.
TEST(WallpaperOptions, OnlyTheClassicStylesLinesCannotApply) {
    const struct {
        std::vector<std::string> words;
        size_t notes;
    } cases[] = {
        {{"wallpaper", "--style", "classic", "--twilight-lines"}, 1},
        {{"wallpaper", "--twilight-lines"}, 0},
        {{"wallpaper", "--style", "realistic", "--twilight-lines", "--no-moon", "--once"}, 0},
        {{"wallpaper", "--style", "classic", "--moon", "--centre", "home"}, 0},
    };
    for (const auto& c : cases) {
        options::CommandLine line;
        std::string error;
        ASSERT_TRUE(Parse(c.words, &line, &error)) << error;
        EXPECT_EQ(options::NotApplied(line, 32).size(), c.notes) << c.words.size();
        const bool classic = std::find(c.words.begin(), c.words.end(), "classic") != c.words.end();
        EXPECT_EQ(options::StyleAsked(line), classic ? MapStyle::Classic : MapStyle::Realistic);
    }
}

TEST(WallpaperOptions, BadValuesAreOneLine) {
    const struct {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"wallpaper", "--every", "0"}, "--every: '0' is not a number of minutes from 1 to 60"},
        {{"wallpaper", "--every", "61"}, "--every: '61' is not a number of minutes from 1 to 60"},
        {{"wallpaper", "--every", "5m"}, "--every: '5m' is not a number of minutes from 1 to 60"},
        {{"wallpaper", "--style", "vector"}, "--style: 'vector' is not a style: classic or realistic"},
        {{"wallpaper", "--fit", "tile"}, "--fit: 'tile' is not a fit: stretch, contain or cover"},
        {{"wallpaper", "--centre", "181"},
         "--centre: '181' is not a longitude from -180 to 180 (degrees east) or home"},
        {{"wallpaper", "--centre", "nan"},
         "--centre: 'nan' is not a longitude from -180 to 180 (degrees east) or home"},
        {{"wallpaper", "--centre", "1e2"},
         "--centre: '1e2' is not a longitude from -180 to 180 (degrees east) or home"},
        {{"wallpaper", "--setter", ""}, "--setter needs a setter's name or a command"},
        {{"wallpaper", "--enable", "--disable"}, "--disable cannot go with --enable or --autostart"},
        {{"wallpaper", "--enable", "--once"}, "--enable, --disable and --autostart take no other option"},
        {{"wallpaper", "--size", "10x10"}, "--size is not an option of wallpaper (see --help)"},
        {{"render", "--every", "5", "-o", "x.png"}, "--every is not an option of render (see --help)"},
        {{"wallpaper", "--every"}, "--every needs a value (MIN)"},
    };
    for (const auto& c : cases) {
        options::CommandLine line;
        std::string error;
        EXPECT_FALSE(Parse(c.words, &line, &error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

// The session's variables as DetectSetter reads them, empty ones unset.
Session SessionOf(const char* desktop, const char* type, const char* sway, const char* wayland, const char* x11) {
    auto given = [](const char* v) { return v && *v ? v : nullptr; };
    return Session{given(desktop), given(type), given(sway), given(wayland), given(x11)};
}

TEST(WallpaperSetter, ChosenFromTheSession) {
    const struct {
        const char *desktop, *type, *sway, *wayland, *x11;
        const char* setter;  // null: none
    } cases[] = {
        {"GNOME", "wayland", nullptr, "wayland-0", nullptr, "gnome"},
        {"ubuntu:GNOME", "x11", nullptr, nullptr, ":0", "gnome"},
        {"Budgie:GNOME", "x11", nullptr, nullptr, ":0", "gnome"},
        {"X-Cinnamon", "x11", nullptr, nullptr, ":0", "cinnamon"},
        {"MATE", "x11", nullptr, nullptr, ":0", "mate"},
        {"KDE", "wayland", nullptr, "wayland-0", ":1", "kde"},
        {"XFCE", "x11", nullptr, nullptr, ":0", "xfce"},
        {"sway", "wayland", nullptr, "wayland-1", nullptr, "sway"},
        {"Unknown:MATE", "x11", nullptr, nullptr, ":0", "mate"},  // the first desktop a row names
        {nullptr, "wayland", "/run/user/1000/sway-ipc.1000.5.sock", "wayland-1", nullptr, "sway"},
        {"Hyprland", "wayland", nullptr, "wayland-1", ":0", "swaybg"},
        {"i3", "x11", nullptr, nullptr, ":0", "x11"},
        {nullptr, "x11", nullptr, "wayland-0", ":0", "x11"},  // an X session with a stray variable
        {nullptr, "tty", nullptr, nullptr, nullptr, nullptr},
        {"", nullptr, "", "", "", nullptr},
    };
    for (const auto& c : cases) {
        const SetterRow* row = DetectSetter(SessionOf(c.desktop, c.type, c.sway, c.wayland, c.x11));
        EXPECT_STREQ(row ? row->name : nullptr, c.setter)
            << (c.desktop ? c.desktop : "(unset)") << " " << (c.type ? c.type : "(unset)");
    }
    EXPECT_EQ(SetterNamed("command"), nullptr);
    EXPECT_EQ(SetterNamed("GNOME"), nullptr);
    EXPECT_EQ(SetterNames(), "gnome, cinnamon, mate, kde, xfce, sway, swaybg, x11");
}

// The table's rows: every row named by --setter is found by its name, and
// takes its pictures as its desktop shows them.
// What --status says chose the setter: the first desktop name a row takes,
// else what runs; --setter over both.
TEST(WallpaperSetter, TheReasonItWasChosen) {
    const struct {
        const char *desktop, *type, *sway, *wayland, *x11;
        bool named;
        const char* reason;
    } cases[] = {
        {"ubuntu:GNOME", "x11", nullptr, nullptr, ":0", false, "XDG_CURRENT_DESKTOP is ubuntu:GNOME"},
        {"Unknown:MATE", "x11", nullptr, nullptr, ":0", false, "XDG_CURRENT_DESKTOP is Unknown:MATE"},
        {nullptr, "wayland", "/run/s.sock", "wayland-1", nullptr, false,
         "SWAYSOCK names sway's socket (XDG_CURRENT_DESKTOP names no desktop)"},
        {"Hyprland", "wayland", nullptr, "wayland-1", ":0", false,
         "WAYLAND_DISPLAY names a Wayland compositor other than sway, in a wayland session "
         "(XDG_CURRENT_DESKTOP Hyprland names none)"},
        {"i3", "x11", nullptr, nullptr, ":0", false, "DISPLAY names an X display (XDG_CURRENT_DESKTOP i3 names none)"},
        {"GNOME", "wayland", nullptr, "wayland-0", nullptr, true, "--setter gnome"},
    };
    for (const auto& c : cases) {
        const Session session = SessionOf(c.desktop, c.type, c.sway, c.wayland, c.x11);
        const SetterRow* row = DetectSetter(session);
        ASSERT_NE(row, nullptr) << c.reason;
        EXPECT_EQ(SetterReason(*row, session, c.named), c.reason);
    }
}

TEST(WallpaperSetter, EachRowSaysHowItsDesktopTakesPictures) {
    using wallpaper::Layout;
    const struct {
        const char* name;
        Layout layout;
        bool files;
    } cases[] = {
        {"gnome", Layout::Spanned, true},   {"cinnamon", Layout::Spanned, true},
        {"mate", Layout::Spanned, true},    {"kde", Layout::PerMonitor, true},
        {"xfce", Layout::PerMonitor, true}, {"sway", Layout::PerMonitor, true},
        {"swaybg", Layout::Largest, true},  {"x11", Layout::PerMonitor, false},
    };
    size_t named = 0;
    for (const SetterRow& row : Setters()) {
        if (std::string(row.name) != "command") ++named;
        EXPECT_NE(row.set, nullptr) << row.name;
        EXPECT_NE(row.source, nullptr) << row.name;
    }
    EXPECT_EQ(named, std::size(cases));
    for (const auto& c : cases) {
        const SetterRow* row = SetterNamed(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->layout, c.layout) << c.name;
        EXPECT_EQ(row->wantsFiles, c.files) << c.name;
    }
    const SetterRow* command = CommandSetter({"feh", "--bg-fill", "{}"});
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->name, "command");
    EXPECT_EQ(command->layout, Layout::OneMap);
}

TEST(WallpaperSetter, CommandWordsWithoutAShell) {
    std::vector<std::string> words;
    ASSERT_TRUE(SplitCommand("feh --bg-fill {}", &words));
    EXPECT_EQ(words, (std::vector<std::string>{"feh", "--bg-fill", "{}"}));
    // A path with spaces, quotes and shell characters stays one word.
    const std::string path = "/home/a b/$(rm -rf x);'\".png";
    EXPECT_EQ(CommandFor(words, path), (std::vector<std::string>{"feh", "--bg-fill", path}));
    ASSERT_TRUE(SplitCommand("'/opt/my setter/set' --uri=file://{} \"a \\\"b\" c\\ d", &words));
    EXPECT_EQ(words, (std::vector<std::string>{"/opt/my setter/set", "--uri=file://{}", "a \"b", "c d"}));
    EXPECT_EQ(CommandFor(words, "/p.png")[1], "--uri=file:///p.png");
    ASSERT_TRUE(SplitCommand("setroot", &words));
    EXPECT_EQ(CommandFor(words, "/p.png"), (std::vector<std::string>{"setroot", "/p.png"}));
    EXPECT_FALSE(SplitCommand("   ", &words));
    EXPECT_FALSE(SplitCommand("feh 'open {}", &words));
}

TEST(WallpaperHome, LongitudeOfTheZonesPrincipalPlace) {
    const char* tzdir = "/usr/share/zoneinfo";
    const struct {
        const char* zone;
        double longitude;  // degrees east, from zone1970.tab
    } cases[] = {
        {"Europe/Berlin", 13 + 22 / 60.0},            // +5230+01322
        {"America/New_York", -(74 + 0 / 60.0 + 23 / 3600.0)},  // +404251-0740023
        {"Australia/Sydney", 151 + 13 / 60.0},        // -3352+15113
        {"Asia/Kolkata", 88 + 22 / 60.0},             // +2232+08822
        {"Asia/Calcutta", 88 + 22 / 60.0},            // a link to Asia/Kolkata
        {"Pacific/Honolulu", -(157 + 51 / 60.0 + 30 / 3600.0)},  // +211825-1575130
    };
    FILE* table = std::fopen("/usr/share/zoneinfo/zone1970.tab", "r");
    if (table == nullptr) GTEST_SKIP() << "no tzdata";
    std::fclose(table);
    for (const auto& c : cases) {
        EXPECT_NEAR(ZoneLongitude(c.zone, tzdir), c.longitude, 1e-9) << c.zone;
    }
    EXPECT_TRUE(std::isnan(ZoneLongitude("UTC", tzdir)));
    EXPECT_TRUE(std::isnan(ZoneLongitude("Nowhere/Town", tzdir)));
    EXPECT_TRUE(std::isnan(ZoneLongitude("", tzdir)));
    EXPECT_TRUE(std::isnan(ZoneLongitude("Europe/Berlin", "/nonexistent")));

    const char* saved = std::getenv("TZ");
    const std::string kept = saved ? saved : "";
    setenv("TZ", ":Europe/Berlin", 1);
    EXPECT_EQ(LocalZoneName(), "Europe/Berlin");
    setenv("TZ", "/usr/share/zoneinfo/Asia/Tokyo", 1);
    EXPECT_EQ(LocalZoneName(), "Asia/Tokyo");
    if (saved) setenv("TZ", kept.c_str(), 1);
    else unsetenv("TZ");
}

// A tz folder whose zone1970.tab is no table to read: it is refused at
// once, neither waited for nor read without end.
TEST(WallpaperHome, ZoneTablesThatAreNoPlainFilesAreNotRead) {
    char folder[] = "/tmp/terralume-tzdir-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string table = std::string(folder) + "/zone1970.tab";
    const struct {
        const char* name;
        std::string make;  // a shell command that puts it in place
    } cases[] = {
        {"a FIFO", "mkfifo '" + table + "'"},
        {"a link to /dev/zero", "ln -s /dev/zero '" + table + "'"},
        {"a file of 64 MB", "truncate -s 64M '" + table + "'"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(std::system(("rm -f '" + table + "' && " + c.make).c_str()), 0) << c.name;
        auto result = std::make_shared<std::promise<double>>();
        std::future<double> longitude = result->get_future();
        const std::string tzdir = folder;
        std::thread([result, tzdir] { result->set_value(ZoneLongitude("Europe/Berlin", tzdir)); }).detach();
        ASSERT_EQ(longitude.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << c.name << ": ZoneLongitude had not returned after 60 s";
        EXPECT_TRUE(std::isnan(longitude.get())) << c.name;
    }
    (void)!std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

std::vector<Picture> TwoScreens(const std::string& second) {
    std::vector<Picture> pictures(2);
    pictures[0].target.monitors.resize(1);
    pictures[0].target.monitors[0].name = "screen0";
    pictures[0].path = "/home/u/.cache/terralume/wallpaper/screen0.1.png";
    pictures[1].target.monitors.resize(1);
    pictures[1].target.monitors[0].name = "screen1";
    pictures[1].path = second;
    return pictures;
}

// The script's text with node's parser, where node is installed: true when
// it parses (or there is no node to ask).
bool ParsesAsJavaScript(const std::string& script) {
    if (std::system("command -v node >/dev/null 2>&1") != 0) return true;
    char name[] = "/tmp/terralume-kde-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "w");
    // Plasma's scripts run as a function body; node checks one.
    std::fprintf(file, "function plasma() {\n%s\n}\n", script.c_str());
    std::fclose(file);
    const bool ok = std::system(("node --check " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
    std::remove(name);
    return ok;
}

TEST(WallpaperKde, TheScriptSentOverDBus) {
    const std::string script = KdeSetScript(TwoScreens("/home/u/.cache/terralume/wallpaper/screen1.1.png"), MapFit::Stretch);
    EXPECT_NE(script.find("var files = {\"0\":\"file:///home/u/.cache/terralume/wallpaper/screen0.1.png\","
                          "\"1\":\"file:///home/u/.cache/terralume/wallpaper/screen1.1.png\"};"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("var all = desktops();"), std::string::npos);
    EXPECT_NE(script.find("files[String(d.screen)]"), std::string::npos);
    EXPECT_NE(script.find("d.wallpaperPlugin = \"org.kde.image\";"), std::string::npos);
    EXPECT_NE(script.find("d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];"),
              std::string::npos);
    EXPECT_NE(script.find("d.writeConfig(\"Image\", file);"), std::string::npos);
    EXPECT_NE(script.find("d.writeConfig(\"FillMode\", 0);"), std::string::npos);
    EXPECT_NE(KdeSetScript(TwoScreens("/x.png"), MapFit::Contain).find("\"FillMode\", 1)"), std::string::npos);
    EXPECT_NE(KdeSetScript(TwoScreens("/x.png"), MapFit::Cover).find("\"FillMode\", 2)"), std::string::npos);
    EXPECT_TRUE(ParsesAsJavaScript(script)) << script;
    EXPECT_TRUE(ParsesAsJavaScript(KdeQueryScript())) << KdeQueryScript();

    // A path that would end a string literal stays inside it.
    const std::string hostile = KdeSetScript(TwoScreens("/tmp/a\"); desktops()[0].remove(); (\"\\.png"), MapFit::Stretch);
    EXPECT_EQ(hostile.find("\"); desktops()"), std::string::npos) << hostile;
    EXPECT_TRUE(ParsesAsJavaScript(hostile)) << hostile;
}

TEST(WallpaperKde, ScreensThePlasmaScriptPrints) {
    std::vector<Monitor> monitors;
    ASSERT_TRUE(ParseKdeScreens("0 0 0 2560 1440\n1 2560 0 1920 1080\nnoise\n2 0 0 -5 10\n", &monitors));
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].name, "screen0");
    EXPECT_EQ(monitors[0].width, 2560);
    EXPECT_EQ(monitors[0].height, 1440);
    EXPECT_EQ(monitors[1].name, "screen1");
    EXPECT_EQ(monitors[1].x, 2560);
    EXPECT_EQ(monitors[1].width, 1920);
    // A shell whose print() ends each text with a newline of its own.
    ASSERT_TRUE(ParseKdeScreens("0 0 0 2560 1440\n\n1 2560 0 1920 1080\n\n", &monitors));
    EXPECT_EQ(monitors.size(), 2u);
    EXPECT_FALSE(ParseKdeScreens("", &monitors));
    EXPECT_FALSE(ParseKdeScreens("js: ReferenceError\n", &monitors));
}

// kscreenlockerrc with the lock screen's picture: its Image replaced in
// place, added to its group, or the group added; every other line kept; a
// value KConfig would read otherwise escaped.
TEST(WallpaperKde, TheLockScreensPictureInKscreenlockerrc) {
    const std::string group = "[Greeter][Wallpaper][org.kde.image][General]\n";
    struct Case {
        const char* what;
        std::string before, uri, after;
    } cases[] = {
        {"no file", "", "file:///a.png", group + "Image=file:///a.png\n"},
        {"other groups only", "[Daemon]\nTimeout=7\n", "file:///a.png",
         "[Daemon]\nTimeout=7\n\n" + group + "Image=file:///a.png\n"},
        {"Image replaced in place",
         "[Daemon]\nTimeout=7\n\n" + group + "FillMode=2\nImage=file:///old.png\nPreviewImage=x\n\n[Greeter]\nTheme=y\n",
         "file:///a.png",
         "[Daemon]\nTimeout=7\n\n" + group + "FillMode=2\nImage=file:///a.png\nPreviewImage=x\n\n[Greeter]\nTheme=y\n"},
        {"Image added at the group's end, before the blank line",
         group + "FillMode=2\n\n[Greeter]\nTheme=y\n", "file:///a.png",
         group + "FillMode=2\nImage=file:///a.png\n\n[Greeter]\nTheme=y\n"},
        {"a group of a similar name is another",
         "[Greeter][Wallpaper][org.kde.image][General2]\nImage=keep\n", "file:///a.png",
         "[Greeter][Wallpaper][org.kde.image][General2]\nImage=keep\n\n" + group + "Image=file:///a.png\n"},
        {"escapes", "", "file:///a\\b\nc.png",
         group + "Image=file:///a\\\\b\\nc.png\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(KscreenlockerrcWithImage(c.before, c.uri), c.after) << c.what;
}

}  // namespace
