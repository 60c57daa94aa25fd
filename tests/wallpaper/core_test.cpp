// core_test.cpp - the wallpaper's core on either home with a home of the
// test's own: its monitors and setter are tables, its folder a map of names
// to pictures, its clock fixed. The surfaces are real ones of the backend
// linked in (a memory surface and bitmap, as on the screen), so the maps are
// DrawWholeMap's own pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "wallpaper/wallpaper.h"

namespace {

using namespace wallpaper;

constexpr double Solstice = 2453908.25;  // 2006-06-21 18:00 UT

// ---------------------------------------------------------------------------
// The home of the tests.

struct FakeDesktop {
    bool reached = true;
    std::string unreachedWhy = "the desktop does not answer";
    std::vector<Monitor> monitors;
    std::string unknownWhy;            // with no monitors
    bool refuse = false;               // set refuses everything
    bool folderFails = false;
    bool writeFails = false;
    int sets = 0;
    std::vector<Picture> handed;       // what the last set got
    std::vector<std::vector<uint32_t>> handedPixels;  // their pixels, where held
    std::map<std::string, std::vector<uint32_t>> files;  // name -> pixels
    std::map<std::string, std::pair<int, int>> sizes;    // name -> size
    std::vector<std::string> said;
    int64_t milliseconds = 1150912800000;  // the wall clock
    int liveSurfaces = 0;
    std::vector<std::pair<int, int>> surfaceSizes;  // asked for, in order
    int surfaceLimit = 4096;           // larger surfaces are refused (not made)
};
FakeDesktop Desk;

struct FakeSurface {
    plat::Surface dc;
    plat::Bitmap bitmap, previous;
    int width, height;
};

std::vector<uint32_t> PixelsOf(const Surface& surface) {
    const auto* s = static_cast<const FakeSurface*>(surface.handle);
    std::vector<uint32_t> pixels(size_t(s->width) * size_t(s->height));
    plat::GetBitmapBits(s->bitmap, long(pixels.size() * 4), pixels.data());
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

bool Monitors(MonitorReading* reading, std::string* error) {
    if (!Desk.reached) {
        *error = Desk.unreachedWhy;
        return false;
    }
    reading->monitors = Desk.monitors;
    reading->why = Desk.unknownWhy;
    return true;
}

bool Set(std::vector<Picture>* pictures, const Settings&, std::string* error) {
    ++Desk.sets;
    Desk.handed = *pictures;
    Desk.handedPixels.clear();
    for (const Picture& p : *pictures) {
        Desk.handedPixels.push_back(p.surface.dc != nullptr ? PixelsOf(p.surface) : std::vector<uint32_t>());
    }
    if (Desk.refuse) {
        *error = "refused " + (pictures->empty() ? std::string() : pictures->front().path);
        return false;
    }
    for (Picture& p : *pictures) p.taken = true;
    return true;
}

bool NewSurface(int width, int height, Surface* surface) {
    Desk.surfaceSizes.push_back({width, height});
    if (width > Desk.surfaceLimit || height > Desk.surfaceLimit) return false;
    auto* s = new FakeSurface{};
    s->width = width;
    s->height = height;
    s->dc = plat::CreateCompatibleDC(nullptr);
    plat::Surface screen = plat::GetDC(nullptr);
    s->bitmap = plat::CreateCompatibleBitmap(screen, width, height);
    plat::ReleaseDC(nullptr, screen);
    if (s->dc == nullptr || s->bitmap == nullptr) {
        if (s->bitmap) plat::DeleteObject(s->bitmap);
        if (s->dc) plat::DeleteDC(s->dc);
        delete s;
        return false;
    }
    s->previous = plat::SelectObject(s->dc, s->bitmap);
    const plat::Rect all{0, 0, width, height};
    plat::FillRect(s->dc, &all, plat::GetStockObject(plat::BLACK_BRUSH));
    surface->dc = s->dc;
    surface->handle = s;
    ++Desk.liveSurfaces;
    return true;
}

void FreeSurface(Surface* surface) {
    auto* s = static_cast<FakeSurface*>(surface->handle);
    if (s != nullptr) {
        plat::SelectObject(s->dc, s->previous);
        plat::DeleteObject(s->bitmap);
        plat::DeleteDC(s->dc);
        delete s;
        --Desk.liveSurfaces;
    }
    *surface = Surface{};
}

bool Folder(std::string* folder, std::string* error) {
    if (Desk.folderFails) {
        *error = "the folder cannot be made";
        return false;
    }
    *folder = "pictures";
    return true;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool WritePicture(const std::string& path, const Picture& picture, std::string* why) {
    if (Desk.writeFails) {
        *why = "no room";
        return false;
    }
    Desk.files[NameOf(path)] = PixelsOf(picture.surface);
    Desk.sizes[NameOf(path)] = {picture.target.width, picture.target.height};
    return true;
}

bool ListFolder(const std::string&, std::vector<std::string>* names) {
    names->clear();
    for (const auto& f : Desk.files) names->push_back(f.first);
    return true;
}

void RemoveFile(const std::string& path) { Desk.files.erase(NameOf(path)); }
double JulianDate() { return Solstice; }
int64_t Milliseconds() { return Desk.milliseconds; }
void SayLine(const std::string& line) { Desk.said.push_back(line); }

const Home TestHome = {Monitors,   Set,        NewSurface, FreeSurface,  Folder,
                       WritePicture, ListFolder, RemoveFile, "png",        '/',
                       JulianDate, Milliseconds, SayLine,  nullptr};

Monitor MonitorOf(const char* name, int x, int y, int width, int height, double scale = 1) {
    Monitor m;
    m.name = name;
    m.x = x;
    m.y = y;
    m.width = width;
    m.height = height;
    m.scale = scale;
    return m;
}

// The whole map DrawWholeMap draws alone at a size, as a wallpaper's map.
std::vector<uint32_t> MapAlone(int width, int height, const Settings& settings) {
    Surface surface;
    EXPECT_TRUE(NewSurface(width, height, &surface));
    EXPECT_TRUE(DrawWholeMap(surface.dc, width, height, MapOptionsFor(settings, width, height), Solstice));
    std::vector<uint32_t> pixels = PixelsOf(surface);
    FreeSurface(&surface);
    ReleaseWholeMap();
    return pixels;
}

class WallpaperCore : public ::testing::Test {
protected:
    void SetUp() override {
        Desk = FakeDesktop{};
        ForgetFaults();
        plat::ModuleInstance = nullptr;
        settings.style = MapStyle::Classic;  // quick, and the same on every surface
        settings.showMoon = true;
    }
    void TearDown() override { EXPECT_EQ(Desk.liveSurfaces, 0); }
    Settings settings;
};

// ---------------------------------------------------------------------------
// Targets and fits.

TEST(WallpaperTargets, EachLayoutDrawsWhatItSays) {
    const std::vector<Monitor> two = {MonitorOf("L", 0, 0, 1920, 1080), MonitorOf("R", 1920, 100, 1280, 1024)};
    // GNOME's logical layout: the right monitor at scale 2 is 1280 units wide.
    const std::vector<Monitor> scaled = {MonitorOf("A", 0, 0, 1920, 1080),
                                         MonitorOf("B", 1920, 0, 2560, 1440, 2)};
    const struct {
        const char* name;
        const std::vector<Monitor>* monitors;
        Layout layout;
        std::vector<std::string> names;
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::vector<plat::Rect>> maps;
    } cases[] = {
        {"per monitor", &two, Layout::PerMonitor, {"L", "R"}, {{1920, 1080}, {1280, 1024}},
         {{{0, 0, 1920, 1080}}, {{0, 0, 1280, 1024}}}},
        {"spanned", &two, Layout::Spanned, {"desktop"}, {{3200, 1124}},
         {{{0, 0, 1920, 1080}, {1920, 100, 3200, 1124}}}},
        {"one map", &two, Layout::OneMap, {"desktop"}, {{3200, 1124}}, {{{0, 0, 3200, 1124}}}},
        {"largest", &two, Layout::Largest, {"desktop"}, {{1920, 1080}}, {{{0, 0, 1920, 1080}}}},
        // The box at the largest scale: 3200 by 1080 units, twice that in pixels.
        {"spanned, scaled", &scaled, Layout::Spanned, {"desktop"}, {{6400, 2160}},
         {{{0, 0, 3840, 2160}, {3840, 0, 6400, 1440}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Target> targets = Targets(*c.monitors, c.layout);
        ASSERT_EQ(targets.size(), c.names.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(targets[i].name, c.names[i]);
            EXPECT_EQ(targets[i].width, c.sizes[i].first);
            EXPECT_EQ(targets[i].height, c.sizes[i].second);
            ASSERT_EQ(targets[i].maps.size(), c.maps[i].size());
            for (size_t k = 0; k < targets[i].maps.size(); ++k) {
                const plat::Rect& got = targets[i].maps[k];
                const plat::Rect& want = c.maps[i][k];
                EXPECT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right &&
                            got.bottom == want.bottom)
                    << "map " << k << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
            }
        }
    }
    EXPECT_TRUE(Targets({}, Layout::Spanned).empty());
    EXPECT_EQ(FilePart("DP-1/a b"), "DP-1_a_b");
    EXPECT_EQ(FilePart(""), "monitor");
}

TEST(WallpaperTargets, FitByTheMonitorsShape) {
    const struct {
        int width, height;
        MapFit fit;
    } cases[] = {
        {1920, 1080, MapFit::Stretch},  // 16:9, 11% off 2:1
        {2048, 1024, MapFit::Stretch},
        {1750, 1000, MapFit::Stretch},  // 1.75: the edge, 12.5% off
        {1749, 1000, MapFit::Contain},
        {2250, 1000, MapFit::Stretch},
        {2251, 1000, MapFit::Contain},
        {1920, 1200, MapFit::Contain},  // 16:10, 20% off
        {1280, 1080, MapFit::Contain},
        {1280, 1024, MapFit::Contain},
        {3840, 1080, MapFit::Contain},  // 32:9
        {1080, 1920, MapFit::Contain},  // turned
        {1, 1, MapFit::Contain},
        {2, 1, MapFit::Stretch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitForShape(c.width, c.height), c.fit) << c.width << "x" << c.height;
    }
}

// ---------------------------------------------------------------------------
// The schedule.

TEST(WallpaperSchedule, NextMultipleOfTheIntervalOnTheWallClock) {
    const struct {
        int64_t now;
        int every;
        int64_t next;
    } cases[] = {
        {1150891390, 5, 1150891500},  // 12:03:10 -> 12:05:00
        {1150891500, 5, 1150891800},  // on the minute itself: the next one
        {1150891499, 1, 1150891500},
        {1150891390, 60, 1150894800}, // the next full hour
        {0, 5, 300},
        {-1, 5, 0},
        {1150891390, 0, 1150891440},  // an interval below 1 is 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextUpdateSeconds(c.now, c.every), c.next) << c.now << " every " << c.every;
    }
}

TEST(WallpaperSchedule, BurstsSettleAndALostDesktopIsTriedLessAndLessOften) {
    Schedule s;
    EXPECT_EQ(ScheduleTimeout(s, 0), 0);  // due at once
    ScheduleUpdated(&s, 0, true);
    EXPECT_EQ(ScheduleTimeout(s, 0), -1);

    // A burst: the first change starts the wait, later ones do not move it.
    ScheduleMonitorsChanged(&s, 10000);
    ScheduleMonitorsChanged(&s, 10400);
    EXPECT_EQ(ScheduleTimeout(s, 10500), SettleMilliseconds - 500);
    ScheduleTick(&s, 10999);
    EXPECT_FALSE(s.due);
    ScheduleTick(&s, 10000 + SettleMilliseconds);
    EXPECT_TRUE(s.due);
    ScheduleUpdated(&s, 11000, true);
    EXPECT_EQ(s.settleAt, -1);

    // Lost: a second, then waits of 1, 2, 4 ... up to a minute.
    ScheduleMonitorsChanged(&s, 20000);
    ScheduleDesktopLost(&s, 20000);
    EXPECT_EQ(s.settleAt, -1);
    EXPECT_FALSE(ScheduleRetryDue(s, 20999));
    EXPECT_TRUE(ScheduleRetryDue(s, 21000));
    int64_t now = 21000;
    const int waits[] = {1, 2, 4, 8, 16, 32, 60, 60};
    for (const int wait : waits) {
        ScheduleRetryFailed(&s, now);
        EXPECT_EQ(ScheduleTimeout(s, now), wait * 1000);
        now += wait * 1000;
    }
    // Reached again: the back-off starts anew.
    ScheduleUpdated(&s, now, true);
    EXPECT_EQ(s.retryAt, -1);
    EXPECT_EQ(s.retrySeconds, 1);
    ScheduleUpdated(&s, now, false);  // an update that did not reach it
    EXPECT_EQ(ScheduleTimeout(s, now), 1000);
    EXPECT_EQ(s.retrySeconds, 2);
}

TEST(WallpaperFaults, EachSaidOnceUntilItsStepWorks) {
    ForgetFaults();
    EXPECT_TRUE(FaultIsNew("set", "refused"));
    EXPECT_FALSE(FaultIsNew("set", "refused"));
    EXPECT_TRUE(FaultIsNew("set", "gone"));     // another kind of the same step
    EXPECT_TRUE(FaultIsNew("write", "refused"));
    FaultsCleared("set");
    EXPECT_TRUE(FaultIsNew("set", "refused"));
    EXPECT_FALSE(FaultIsNew("write", "refused"));  // other steps stay said
    ForgetFaults();
}

// ---------------------------------------------------------------------------
// The update.

// Two monitors of different sizes in one spanned picture: each monitor's
// part is exactly the whole map at its size, its fit by its shape (the 4:3
// one contained in black bars), and nothing is drawn between them.
TEST_F(WallpaperCore, SpannedPictureHasEachMonitorsWholeMap) {
    Desk.monitors = {MonitorOf("L", 0, 0, 320, 180), MonitorOf("R", 320, 20, 160, 120)};
    const Setter setter{"spanner", Layout::Spanned, true};
    ASSERT_EQ(Update(TestHome, setter, settings), UpdateResult::Set);
    ASSERT_EQ(Desk.sets, 1);
    ASSERT_EQ(Desk.handed.size(), 1u);
    EXPECT_EQ(Desk.handed[0].path, "pictures/desktop.1150912800000.png");
    ASSERT_EQ(Desk.files.count("desktop.1150912800000.png"), 1u);
    const std::vector<uint32_t>& picture = Desk.files["desktop.1150912800000.png"];
    ASSERT_EQ(picture.size(), size_t(480 * 180));
    std::vector<bool> inMap(picture.size(), false);
    for (const Monitor& m : Desk.monitors) {
        const std::vector<uint32_t> alone = MapAlone(m.width, m.height, settings);
        int differ = 0;
        for (int y = 0; y < m.height; ++y) {
            for (int x = 0; x < m.width; ++x) {
                const size_t at = size_t(m.y + y) * 480 + size_t(m.x + x);
                inMap[at] = true;
                differ += picture[at] != alone[size_t(y) * size_t(m.width) + size_t(x)];
            }
        }
        EXPECT_EQ(differ, 0) << m.name;
    }
    int stray = 0;
    for (size_t i = 0; i < picture.size(); ++i) stray += !inMap[i] && picture[i] != 0;
    EXPECT_EQ(stray, 0);
    // The 4:3 monitor's map is contained: its top rows are black.
    EXPECT_EQ(picture[size_t(20) * 480 + 400], 0u);
    EXPECT_EQ(FitForShape(160, 120), MapFit::Contain);
    EXPECT_TRUE(Desk.said.empty());
}

// Per monitor, as files: every update names new files and keeps two of each
// monitor; a stale temporary file and the pictures of a monitor gone are
// removed, other files are left.
TEST_F(WallpaperCore, KeepsTwoPicturesOfEachMonitor) {
    Desk.monitors = {MonitorOf("DP-1", 0, 0, 64, 32), MonitorOf("HDMI-1", 64, 0, 32, 32)};
    const Setter setter{"each", Layout::PerMonitor, true};
    Desk.files["notes.txt"] = {};
    Desk.files[".DP-1.1150900000000.png.Ab12Cd"] = {};  // a temporary file over an hour old
    Desk.files["DP-1.1150912000000.png.tmp"] = {};      // one of a minute ago
    const int64_t stamps[] = {1150912800000, 1150913100000, 1150913400000};
    for (const int64_t stamp : stamps) {
        Desk.milliseconds = stamp;
        ASSERT_EQ(Update(TestHome, setter, settings), UpdateResult::Set);
    }
    const std::string first = std::to_string(stamps[0]), second = std::to_string(stamps[1]),
                      third = std::to_string(stamps[2]);
    for (const char* name : {"DP-1", "HDMI-1"}) {
        EXPECT_EQ(Desk.files.count(std::string(name) + "." + first + ".png"), 0u) << name;
        EXPECT_EQ(Desk.files.count(std::string(name) + "." + second + ".png"), 1u) << name;
        EXPECT_EQ(Desk.files.count(std::string(name) + "." + third + ".png"), 1u) << name;
    }
    EXPECT_EQ(Desk.sizes["HDMI-1." + third + ".png"], std::make_pair(32, 32));
    EXPECT_EQ(Desk.files.count("notes.txt"), 1u);
    EXPECT_EQ(Desk.files.count(".DP-1.1150900000000.png.Ab12Cd"), 0u);
    EXPECT_EQ(Desk.files.count("DP-1.1150912000000.png.tmp"), 1u);

    // A monitor unplugged: its pictures go with the next update.
    Desk.monitors.pop_back();
    Desk.milliseconds += 300000;
    ASSERT_EQ(Update(TestHome, setter, settings), UpdateResult::Set);
    for (const auto& f : Desk.files) EXPECT_EQ(f.first.find("HDMI-1"), std::string::npos) << f.first;

    // A clock set back: the picture just set stays all the same, and at
    // the next update the one set before it, though a picture of a later
    // stamp lies in the folder.
    Desk.milliseconds = stamps[0] - 600000;
    ASSERT_EQ(Update(TestHome, setter, settings), UpdateResult::Set);
    const std::string setBack = "DP-1." + std::to_string(Desk.milliseconds) + ".png";
    EXPECT_EQ(Desk.files.count(setBack), 1u);
    Desk.milliseconds += 300000;
    ASSERT_EQ(Update(TestHome, setter, settings), UpdateResult::Set);
    EXPECT_EQ(Desk.files.count("DP-1." + std::to_string(Desk.milliseconds) + ".png"), 1u);
    EXPECT_EQ(Desk.files.count(setBack), 1u) << "the picture shown before the one just set was pruned";
    size_t dp1 = 0;
    for (const auto& f : Desk.files) {
        dp1 += f.first.compare(0, 5, "DP-1.") == 0 && f.first.compare(f.first.size() - 4, 4, ".png") == 0;
    }
    EXPECT_EQ(dp1, 2u);
}

// Monitors whose names give one file name ("A.B" and "A_B") get distinct
// ones, the same at every update; the same name twice is numbered.
TEST(WallpaperTargets, NamesThatClashAsFilesGetDistinctOnes) {
    const struct {
        std::vector<std::string> monitors;
    } cases[] = {
        {{"A.B", "A_B"}},
        {{"A_B", "A.B"}},
        {{"DP 1", "DP/1", "DP_1"}},
        {{"HDMI-1", "HDMI-1"}},
        {{std::string(70, 'x'), std::string(70, 'x') + "y"}},
    };
    for (const auto& c : cases) {
        std::vector<Monitor> monitors;
        for (const std::string& name : c.monitors) {
            Monitor m;
            m.name = name;
            m.width = 64;
            m.height = 32;
            monitors.push_back(m);
        }
        const std::vector<Target> targets = Targets(monitors, Layout::PerMonitor);
        ASSERT_EQ(targets.size(), monitors.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(targets[i].name.find_first_not_of(
                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
                      std::string::npos)
                << targets[i].name;
            for (size_t k = 0; k < i; ++k) EXPECT_NE(targets[i].name, targets[k].name) << c.monitors[i];
            EXPECT_EQ(targets[i].name, Targets(monitors, Layout::PerMonitor)[i].name);
        }
    }
    // A name FilePart keeps as it is stays as it is.
    std::vector<Monitor> plain(2);
    plain[0].name = "A_B";
    plain[1].name = "A.B";
    for (Monitor& m : plain) m.width = m.height = 10;
    EXPECT_EQ(Targets(plain, Layout::PerMonitor)[0].name, "A_B");
}

// What fails is said once, the desktop keeps what it shows, nothing is left
// behind, and a step that works again may fail loudly again.
TEST_F(WallpaperCore, FailuresAreSaidOnceAndLeaveNothing) {
    Desk.monitors = {MonitorOf("one", 0, 0, 64, 32)};
    const Setter setter{"desk", Layout::PerMonitor, true};
    const struct {
        const char* name;
        void (*fail)();
        UpdateResult result;
        int sets;          // set calls over the two updates
        const char* line;  // what was said, once
    } cases[] = {
        {"refused", [] { Desk.refuse = true; }, UpdateResult::Failed, 2,
         "desk: refused pictures/one.1150912800000.png"},
        {"no folder", [] { Desk.folderFails = true; }, UpdateResult::Failed, 0, "the folder cannot be made"},
        {"unwritable", [] { Desk.writeFails = true; }, UpdateResult::Failed, 0,
         "cannot write pictures/one.1150912800000.png: no room"},
        {"not reached", [] { Desk.reached = false; }, UpdateResult::DesktopNotReached, 0,
         "desk: the desktop does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk = FakeDesktop{};
        Desk.monitors = {MonitorOf("one", 0, 0, 64, 32)};
        ForgetFaults();
        c.fail();
        EXPECT_EQ(Update(TestHome, setter, settings), c.result);
        Desk.milliseconds += 300000;  // another file name, the same kind of fault
        EXPECT_EQ(Update(TestHome, setter, settings), c.result);
        EXPECT_EQ(Desk.sets, c.sets);
        EXPECT_TRUE(Desk.files.empty());
        ASSERT_EQ(Desk.said.size(), 1u);
        EXPECT_EQ(Desk.said[0], c.line);
        // It works again, then fails again: said again.
        Desk.refuse = Desk.folderFails = Desk.writeFails = false;
        Desk.reached = true;
        EXPECT_EQ(Update(TestHome, setter, settings), UpdateResult::Set);
        c.fail();
        Update(TestHome, setter, settings);
        EXPECT_EQ(Desk.said.size(), 2u);
    }
}

// A desktop that tells no sizes gets one picture of 1920x1080, and says once
// why; a setter that takes pixels gets them, and no file is written.
TEST_F(WallpaperCore, UnknownSizesAndSettersThatTakePixels) {
    Desk.unknownWhy = "Mutter does not answer and there is no X display";
    const Setter files{"gnome", Layout::Spanned, true};
    ASSERT_EQ(Update(TestHome, files, settings), UpdateResult::Set);
    ASSERT_EQ(Update(TestHome, files, settings), UpdateResult::Set);
    ASSERT_EQ(Desk.said.size(), 1u);
    EXPECT_EQ(Desk.said[0], "gnome: Mutter does not answer and there is no X display; the picture is 1920x1080");
    ASSERT_EQ(Desk.handed.size(), 1u);
    EXPECT_EQ(Desk.handed[0].target.width, 1920);
    EXPECT_EQ(Desk.handed[0].target.height, 1080);

    Desk = FakeDesktop{};
    Desk.monitors = {MonitorOf("L", 0, 0, 100, 50), MonitorOf("R", 100, 0, 60, 30)};
    const Setter pixels{"x11", Layout::PerMonitor, false};
    ASSERT_EQ(Update(TestHome, pixels, settings), UpdateResult::Set);
    EXPECT_TRUE(Desk.files.empty());
    ASSERT_EQ(Desk.handed.size(), 2u);
    EXPECT_TRUE(Desk.handed[0].path.empty());
    EXPECT_EQ(Desk.handedPixels[0], MapAlone(100, 50, settings));
    EXPECT_EQ(Desk.handedPixels[1], MapAlone(60, 30, settings));
}

// The settings reach every map: the fit asked for wins over the shape's, and
// a desktop larger than a picture may be is drawn at the largest size of its
// shape.
TEST_F(WallpaperCore, SettingsReachTheMapsAndTheSizeLimit) {
    Desk.monitors = {MonitorOf("wide", 0, 0, 160, 120)};
    const Setter setter{"desk", Layout::PerMonitor, true};
    settings.fit = MapFit::Stretch;
    settings.centreLongitude = 90;
    ASSERT_EQ(Update(TestHome, setter, settings), UpdateResult::Set);
    EXPECT_EQ(Desk.files.begin()->second, MapAlone(160, 120, settings));
    EXPECT_EQ(MapOptionsFor(settings, 160, 120).fit, MapFit::Stretch);
    EXPECT_EQ(MapOptionsFor(settings, 160, 120).centreLongitude, 90);
    settings.fit.reset();
    EXPECT_EQ(MapOptionsFor(settings, 160, 120).fit, MapFit::Contain);

    // 40000 by 10000 pixels: asked for at 16384 by 4096 (the home refuses
    // it here, which is a fault of drawing).
    Desk = FakeDesktop{};
    Desk.monitors = {MonitorOf("huge", 0, 0, 40000, 10000)};
    EXPECT_EQ(Update(TestHome, setter, settings), UpdateResult::Failed);
    ASSERT_EQ(Desk.surfaceSizes.size(), 1u);
    EXPECT_EQ(Desk.surfaceSizes[0], std::make_pair(MaxMapPictureSide, 4096));
    ASSERT_EQ(Desk.said.size(), 1u);
    EXPECT_EQ(Desk.said[0], "cannot draw a 16384x4096 map");
}

}  // namespace
