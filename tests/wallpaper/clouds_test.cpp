// clouds_test.cpp - the live cloud map: its limits, its fade, how it is lit
// over the map, and its fetch from a local HTTP server (cloud_server.py),
// good answers and bad. Logic tests: the same on both homes. The Linux home
// starts the server itself; under Wine the server is started by the test's
// script, which names its port in TERRALUME_CLOUD_SERVER.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "display/cloud_light.h"
#include "display/display.h"
#include "display/realistic_frame.h"
#include "ephemeris/time_scales.h"
#include "mapdata/cloud_map.h"
#include "mapdata/realistic_pictures.h"
#include "platform/platform.h"
#include "wallpaper/clouds.h"

namespace fs = std::filesystem;

namespace {

constexpr double Rad = 0.017453292519943295;
// 2027-03-20 00:00 UTC, near the equinox: the Sun over the 180th meridian,
// night over Africa, Europe and western Asia.
constexpr double EquinoxMidnight = 2461484.5;

double Linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// ---------------------------------------------------------------------------
// The map's limits and its fade.

// A PNG of one grey byte a pixel, its data stored (deflate's stored blocks),
// declaring a size of its own when asked.
uint32_t Crc(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

std::string BigEndian(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Chunk(const char* kind, const std::string& data) {
    const std::string body = kind + data;
    return BigEndian(uint32_t(data.size())) + body + BigEndian(Crc(body));
}

std::string GreyPng(int width, int height, int declaredWidth = 0, int declaredHeight = 0, uint8_t grey = 200) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw += std::string(size_t(width), char(grey));
    }
    std::string z = "\x78\x01";
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        at += n;
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += BigEndian(b << 16 | a);
    std::string header = BigEndian(uint32_t(declaredWidth ? declaredWidth : width)) +
                         BigEndian(uint32_t(declaredHeight ? declaredHeight : height));
    header += std::string{8, 0, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", z) + Chunk("IEND", "");
}

TEST(CloudMapLimits, EachPictureTakenOrRefusedForItsReason) {
    struct Case {
        const char* what;
        std::string bytes;
        CloudMapFault fault;
    };
    const std::string good = GreyPng(64, 32);
    const Case cases[] = {
        {"a grey 2:1 PNG", good, CloudMapFault::None},
        {"2:1 within 1% (202x100)", GreyPng(202, 100), CloudMapFault::None},
        {"beyond 1% (206x100)", GreyPng(206, 100), CloudMapFault::BadShape},
        {"3:1", GreyPng(96, 32), CloudMapFault::BadShape},
        {"declares 60000x30000", GreyPng(4, 2, 60000, 30000), CloudMapFault::TooManyPixels},
        {"declares 8194x4097", GreyPng(4, 2, 8194, 4097), CloudMapFault::TooManyPixels},
        {"declares another size than it holds", GreyPng(64, 32, 128, 64), CloudMapFault::Damaged},
        {"cut short", good.substr(0, good.size() / 2), CloudMapFault::Damaged},
        {"a text", "This is not a picture.\n", CloudMapFault::NotAPicture},
        {"nothing", "", CloudMapFault::NotAPicture},
        {"a JPEG's start alone", "\xFF\xD8\xFF\xE0", CloudMapFault::Damaged},
    };
    for (const Case& c : cases) {
        CloudMap map;
        EXPECT_EQ(DecodeCloudMap(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &map), c.fault)
            << c.what;
        EXPECT_EQ(map.cover != nullptr, c.fault == CloudMapFault::None) << c.what;
        FreeCloudMap(&map);
    }
    // A body over 32 MB is refused before anything is read of it.
    CloudMap map;
    EXPECT_EQ(DecodeCloudMap(reinterpret_cast<const uint8_t*>(good.data()), MaxCloudMapBytes + 1, &map),
              CloudMapFault::TooLarge);
}

TEST(CloudMapLimits, TheJpegResourcesDecodeAndCutShortAreRefused) {
    // The lights picture is a grey 2:1 JPEG, as the cloud maps are.
    plat::ResourceInfo info = plat::FindResourceA(plat::ModuleInstance, "night2048", "JPEG");
    ASSERT_NE(info, nullptr);
    const uint32_t size = plat::SizeofResource(plat::ModuleInstance, info);
    plat::ResourceData data = plat::LoadResource(plat::ModuleInstance, info);
    const auto* bytes = static_cast<const uint8_t*>(plat::LockResource(data));
    CloudMap map;
    ASSERT_EQ(DecodeCloudMap(bytes, size, &map), CloudMapFault::None);
    EXPECT_EQ(map.width, 2048);
    EXPECT_EQ(map.height, 1024);
    EXPECT_EQ(DecodeCloudMap(bytes, size / 2, &map), CloudMapFault::Damaged);
    FreeCloudMap(&map);
    plat::FreeResource(data);
}

TEST(CloudMapFade, ByAge) {
    struct Case {
        double hours, shown, tolerance;
    };
    const Case cases[] = {{0, 1, 0}, {23.9, 1, 0}, {24, 1, 0}, {30, 0.5, 1e-9}, {-30, 0.5, 1e-9},
                          {36, 0.19, 0.02}, {47.9, 0, 0.001}, {48, 0, 0}, {50, 0, 0}, {1e9, 0, 0}};
    for (const Case& c : cases) EXPECT_NEAR(CloudFade(c.hours), c.shown, c.tolerance) << c.hours;
    EXPECT_EQ(CloudFade(std::nan("")), 0.0);
}

// ---------------------------------------------------------------------------
// The clouds over the map.

// A map of full cloud from the equator to 22.5 degrees north, clear sky
// elsewhere, made at a time (Unix seconds).
void OfferBand(int64_t time) {
    CloudMap map;
    const std::string png = [] {
        // 256x128, rows 48..63 (22.5 degrees north to the equator) white.
        std::string raw;
        for (int y = 0; y < 128; ++y) {
            raw += '\0';
            raw += std::string(256, y >= 48 && y < 64 ? char(255) : char(0));
        }
        return raw;
    }();
    map.width = 256;
    map.height = 128;
    map.cover = static_cast<uint8_t*>(plat::VirtualAlloc(nullptr, 256 * 128, plat::MEM_COMMIT | plat::MEM_RESERVE,
                                                         plat::PAGE_READWRITE));
    ASSERT_NE(map.cover, nullptr);
    for (int y = 0; y < 128; ++y) std::memcpy(map.cover + y * 256, png.data() + y * 257 + 1, 256);
    map.time = time;
    map.source = "band";
    OfferCloudMap(&map);
}

int64_t UnixOf(double julianDate) { return int64_t(std::llround((julianDate - 2440587.5) * 86400.0)); }

constexpr int W = 720, H = 360;  // half a degree a pixel

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(W) * H * 3);
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * W + size_t(x)) * 3]; }
    double Luminance(int x, int y) const {
        const uint8_t* p = At(x, y);
        return 0.2126 * Linear(p[0]) + 0.7152 * Linear(p[1]) + 0.0722 * Linear(p[2]);
    }
};

Frame Draw(double julianDate, bool clouds) {
    MapOptions options;
    options.style = MapStyle::Realistic;
    options.showMoon = false;
    options.clouds = clouds;
    Frame f;
    EXPECT_TRUE(DrawWholeMapPixels(f.pixels.data(), size_t(W) * 3, W, H, options, julianDate));
    return f;
}

// The Sun's altitude (degrees) over pixel (x, y) of the map.
double SunAltitude(double julianDate, int x, int y) {
    double latitude, longitude;
    SubSolarPoint(julianDate, &latitude, &longitude);
    const double lat = (90.0 - (y + 0.5) * 180.0 / H) * Rad, lon = (-180.0 + (x + 0.5) * 360.0 / W) * Rad;
    const double s = std::sin(lat) * std::sin(latitude * Rad) +
                     std::cos(lat) * std::cos(latitude * Rad) * std::cos(lon - longitude * Rad);
    return std::asin(s) / Rad;
}

class CloudDrawing : public ::testing::Test {
protected:
    void TearDown() override { ResetCloudMapState(); }
};

TEST_F(CloudDrawing, WhiteByDayDarkAtNightHidingTheLights) {
    const double noonAt180 = EquinoxMidnight;
    OfferBand(UnixOf(noonAt180));
    const Frame clouded = Draw(noonAt180, true);
    ResetCloudMapState();
    const Frame clear = Draw(noonAt180, false);
    const int bandTop = 135, bandBottom = 180;  // rows of 0 to 22.5 degrees north
    // By day (the Sun 60 degrees or more up) the band is white.
    int day = 0;
    for (int y = bandTop + 2; y < bandBottom - 2; ++y)
        for (int x = 0; x < W; ++x) {
            if (SunAltitude(noonAt180, x, y) < 60) continue;
            const uint8_t* p = clouded.At(x, y);
            ++day;
            ASSERT_GE(std::min({p[0], p[1], p[2]}), 225) << x << "," << y;
            ASSERT_LE(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 12) << x << "," << y;
        }
    EXPECT_GT(day, 100);
    // At night (the Sun 20 degrees down or more) it is dark grey over
    // every city light: the brightest lights of the clear night are gone.
    double brightestClear = 0;
    int night = 0;
    for (int y = bandTop + 2; y < bandBottom - 2; ++y)
        for (int x = 0; x < W; ++x) {
            if (SunAltitude(noonAt180, x, y) > -20) continue;
            ++night;
            brightestClear = std::max(brightestClear, clear.Luminance(x, y));
            const uint8_t* p = clouded.At(x, y);
            ASSERT_LE(std::max({p[0], p[1], p[2]}), 60) << x << "," << y;  // moonlit at most faintly
            ASSERT_GE(std::min({p[0], p[1], p[2]}), 10) << x << "," << y;  // dark grey, not black
        }
    EXPECT_GT(night, 1000);
    EXPECT_GT(brightestClear, Linear(150)) << "the clear night shows city lights in the band";
    // Outside the band nothing changes.
    for (int y : {40, 100, 200, 300})
        for (int x = 0; x < W; x += 7)
            ASSERT_EQ(std::memcmp(clouded.At(x, y), clear.At(x, y), 3), 0) << x << "," << y;
}

TEST_F(CloudDrawing, HighCloudsStayLitAfterTheGroundHasGoneDark) {
    // Along the band's middle row: the clouds' light against the clear
    // ground's, by the Sun's altitude there (degrees, the clouds' least
    // and most luminance, linear, and their least share over the ground's).
    const double when = EquinoxMidnight;
    OfferBand(UnixOf(when));
    const Frame clouded = Draw(when, true);
    ResetCloudMapState();
    const Frame clear = Draw(when, false);
    struct Case {
        double altitude, least, most, overGround;
    };
    const Case cases[] = {
        {-1, 0.12, 0.9, 2.0},    // the ground in twilight, the clouds still in the Sun
        {-2.5, 0.07, 0.6, 3.0},
        {-6, 0.004, 0.15, 1.0},  // the clouds' sunlight gone too
        {-15, 0.0, 0.03, 0.0},
    };
    const int y = 157;
    for (const Case& c : cases) {
        int best = -1;
        for (int x = 0; x < W; ++x)
            if (best < 0 || std::fabs(SunAltitude(when, x, y) - c.altitude) <
                                std::fabs(SunAltitude(when, best, y) - c.altitude))
                best = x;
        ASSERT_LT(std::fabs(SunAltitude(when, best, y) - c.altitude), 0.5);
        const double cloud = clouded.Luminance(best, y), ground = clear.Luminance(best, y);
        EXPECT_GE(cloud, c.least) << c.altitude;
        EXPECT_LE(cloud, c.most) << c.altitude;
        EXPECT_GE(cloud, c.overGround * ground) << c.altitude;
    }
    // The rule itself: lit as the ground is 3 degrees higher.
    double at[3], above[3];
    CloudSunlightAt(-3, at);
    const Sunlight ground = SunlightAt(0);
    for (int k = 0; k < 3; ++k) above[k] = CloudAlbedo * ground.brightness * ground.colour[k];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], above[k], 1e-9);
}

TEST_F(CloudDrawing, AnOldMapFadesHalfAt30HoursAndIsGoneAt50) {
    const double when = EquinoxMidnight;
    ResetCloudMapState();
    const Frame clear = Draw(when, false);
    OfferBand(UnixOf(when));
    const Frame fresh = Draw(when, true);
    OfferBand(UnixOf(when) - 30 * 3600);
    const Frame old = Draw(when, true);
    OfferBand(UnixOf(when) - 50 * 3600);
    const Frame gone = Draw(when, true);
    EXPECT_EQ(gone.pixels, clear.pixels);
    // In linear light halfway between the clear ground and the fresh cloud.
    for (int x = 0; x < W; x += 11) {
        const uint8_t* a = clear.At(x, 157);
        const uint8_t* b = fresh.At(x, 157);
        const uint8_t* h = old.At(x, 157);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(Linear(h[c]), 0.5 * (Linear(a[c]) + Linear(b[c])), 0.02) << x << " " << c;
    }
}

// ---------------------------------------------------------------------------
// The fetch from a local server.

std::string ServerPort() {
    static std::string port = [] {
        if (const char* given = std::getenv("TERRALUME_CLOUD_SERVER")) return std::string(given);
#ifndef _WIN32
        const fs::path folder = fs::temp_directory_path() / ("terralume-cloud-server-" + std::to_string(getpid()));
        fs::create_directories(folder);
        const std::string portFile = (folder / "port").string();
        const std::string files = (folder / "files").string();
        const std::string script = TERRALUME_CLOUD_SERVER_SCRIPT, jpeg = TERRALUME_CLOUD_JPEG;
        const char* argv[] = {"python3", script.c_str(), files.c_str(), portFile.c_str(), jpeg.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return std::string();
        static pid_t server = pid;
        std::atexit([] { kill(server, SIGTERM); waitpid(server, nullptr, 0); });
        for (int i = 0; i < 600; ++i) {  // 60 s
            std::ifstream in(portFile);
            std::string text;
            if (in >> text) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
#endif
        return std::string();
    }();
    return port;
}

std::string Url(const std::string& path) { return "http://127.0.0.1:" + ServerPort() + path; }

// Requests and bodies the server has answered.
std::pair<int, int> Counts() {
    plat::FetchRequest request{nullptr, "Terralume-test", nullptr, nullptr, 4096, 10, 60, nullptr};
    const std::string url = Url("/count");
    request.url = url.c_str();
    plat::FetchReply reply;
    plat::FetchUrl(request, &reply);
    int requests = -1, bodies = -1;
    if (reply.outcome == plat::FetchOutcome::Answered && reply.body != nullptr) {
        std::string text(reinterpret_cast<char*>(reply.body), reply.bodySize);
        std::sscanf(text.c_str(), "%d %d", &requests, &bodies);
    }
    std::free(reply.body);
    return {requests, bodies};
}

// A home over a folder of the test's own; the clock and the lines its own.
fs::path Folder;
int64_t Clock = 1800000000;
std::vector<std::string> Said;

bool TestFolder(std::string* folder, std::string* why) {
    std::error_code error;
    fs::create_directories(Folder, error);
    *folder = Folder.string();
    if (error) *why = error.message();
    return !error;
}

bool TestRead(const std::string& path, size_t limit, std::string* bytes, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = path + ": cannot be read";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *bytes = all.str();
    if (bytes->size() > limit) {
        *why = path + ": too large";
        return false;
    }
    return true;
}

bool TestWrite(const std::string& path, const void* data, size_t size, std::string* why) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out.good()) {
            *why = temporary + ": cannot be written";
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) *why = error.message();
    return !error;
}

void TestRemove(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

int64_t TestNow() { return Clock; }
uint32_t TestRandom() { return 123; }
void TestSay(const std::string& line) { Said.push_back(line); }

const clouds::CloudsHome Home{TestFolder, TestRead, TestWrite, TestRemove, TestNow, TestRandom, TestSay,
                              char(fs::path::preferred_separator), "Terralume-test/1"};

class CloudFetch : public ::testing::Test {
protected:
    void SetUp() override {
        if (ServerPort().empty()) GTEST_SKIP() << "no local cloud server (TERRALUME_CLOUD_SERVER)";
        std::random_device random;
        Folder = fs::temp_directory_path() / ("terralume-clouds-" + std::to_string(random()));
        fs::remove_all(Folder);
        Clock += 7 * 3600;  // the clock runs on from test to test, as the process's tries do
        Said.clear();
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(Folder, error);
    }
};

clouds::Limits Short() {
    clouds::Limits limits;
    limits.wholeSeconds = 4;  // the stalling servers end sooner than at 120 s
    return limits;
}

TEST_F(CloudFetch, FetchedCachedThenNotModifiedAndNotDownloadedAgain) {
    const auto before = Counts();
    CloudMap map;
    std::string what;
    ASSERT_EQ(clouds::FetchClouds(Home, Url("/band.png"), true, Short(), nullptr, &map, &what),
              clouds::FetchResult::Fetched)
        << what;
    EXPECT_EQ(map.width, 256);
    EXPECT_EQ(map.time, Clock);
    EXPECT_TRUE(fs::exists(Folder / "clouds.png"));
    clouds::Record record;
    ASSERT_TRUE(clouds::ReadRecord(Home, &record));
    EXPECT_EQ(record.source, Url("/band.png"));
    EXPECT_FALSE(record.etag.empty());
    EXPECT_FALSE(record.lastModified.empty());
    FreeCloudMap(&map);

    // Three hours on: due again, answered 304, nothing downloaded.
    Clock += 6 * 3600 + 1800;
    ASSERT_EQ(clouds::FetchClouds(Home, Url("/band.png"), false, Short(), nullptr, &map, &what),
              clouds::FetchResult::NotModified)
        << what;
    EXPECT_EQ(map.width, 256) << "the cached map comes back";
    FreeCloudMap(&map);
    const auto after = Counts();
    EXPECT_EQ(after.first - before.first, 2);
    EXPECT_EQ(after.second - before.second, 1);

    // A redirect on the loopback is followed; another source is fetched afresh.
    ASSERT_EQ(clouds::FetchClouds(Home, Url("/redirect-map"), true, Short(), nullptr, nullptr, &what),
              clouds::FetchResult::Fetched)
        << what;
    ASSERT_EQ(clouds::FetchClouds(Home, Url("/band-alpha.png"), true, Short(), nullptr, nullptr, &what),
              clouds::FetchResult::Fetched)
        << what;
    ASSERT_EQ(clouds::FetchClouds(Home, Url("/good.jpg"), true, Short(), nullptr, nullptr, &what),
              clouds::FetchResult::Fetched)
        << what;
    EXPECT_TRUE(fs::exists(Folder / "clouds.jpg"));
    EXPECT_FALSE(fs::exists(Folder / "clouds.png")) << "the other kind's file goes";
}

TEST_F(CloudFetch, EveryBadAnswerKeepsTheMapSaysOneLineAndWaitsForTheNextMark) {
    struct Case {
        const char* path;
        const char* said;  // in the line
    };
    const Case cases[] = {
        {"/404", "answered HTTP 404"},
        {"/500", "answered HTTP 500"},
        {"/redirect-http", "only https://"},
        {"/redirect-loop", "redirected more than 3 times"},
        {"/big", "larger than 32 MB"},
        {"/stall", "took too long"},
        {"/drip", "took too long"},
        {"/truncated.jpg", "is damaged or cut short"},
        {"/huge.png", "has more than 8192 by 4096 pixels"},
        {"/wide.png", "is not twice as wide as high"},
        {"/text", "is not a JPEG or PNG picture"},
        {":1/closed", "cannot reach"},
    };
    std::string what;
    ASSERT_EQ(clouds::FetchClouds(Home, Url("/band.png"), true, Short(), nullptr, nullptr, &what),
              clouds::FetchResult::Fetched)
        << what;
    const int64_t fetched = Clock;
    for (const Case& c : cases) {
        Clock += 6 * 3600 + 1800;  // past the next moment whatever the offset
        const std::string url = c.path[0] == ':' ? std::string("http://127.0.0.1") + c.path : Url(c.path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(clouds::FetchClouds(Home, url, false, Short(), nullptr, nullptr, &what),
                  clouds::FetchResult::Failed)
            << c.path;
        EXPECT_NE(what.find(c.said), std::string::npos) << c.path << ": " << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.path;
        // The old map stays, and reads.
        clouds::Record record;
        ASSERT_TRUE(clouds::ReadRecord(Home, &record));
        EXPECT_EQ(record.fetched, fetched) << c.path;
        EXPECT_EQ(record.source, Url("/band.png")) << c.path;
        EXPECT_EQ(record.failure, what) << c.path;
        CloudMap map;
        std::string why;
        EXPECT_TRUE(clouds::LoadCachedClouds(Home, &map, &why)) << c.path << ": " << why;
        FreeCloudMap(&map);
        // No loop: the next try waits for the next mark, asking nothing.
        const auto counts = Counts();
        EXPECT_EQ(clouds::FetchClouds(Home, url, false, Short(), nullptr, nullptr, &what),
                  clouds::FetchResult::NotDue)
            << c.path;
        EXPECT_EQ(Counts().first, counts.first) << c.path << ": nothing asked";
    }
}

TEST_F(CloudFetch, ACacheFolderThatCannotBeWrittenKeepsNothingAndSaysSo) {
    // The cache's folder is a file: nothing can be written under it.
    fs::create_directories(Folder.parent_path());
    const fs::path file = Folder;
    Folder = Folder / "cache";
    std::ofstream(file) << "a file";
    std::string what;
    EXPECT_EQ(clouds::FetchClouds(Home, Url("/band.png"), true, Short(), nullptr, nullptr, &what),
              clouds::FetchResult::Failed);
    EXPECT_NE(what.find("cache"), std::string::npos) << what;
    // Without a record the process still keeps its tries three hours apart.
    const auto counts = Counts();
    Clock += 600;
    EXPECT_EQ(clouds::FetchClouds(Home, Url("/band.png"), false, Short(), nullptr, nullptr, &what),
              clouds::FetchResult::NotDue);
    EXPECT_EQ(Counts().first, counts.first) << "nothing asked";
    Folder = file;
}

TEST(CloudSchedule, EachInstallationItsOwnMomentAfterTheMarkAndNeverTwiceInThreeHours) {
    struct Case {
        int64_t tried, offset, next;
    };
    const int64_t mark = 1800000000 / 10800 * 10800;  // a mark of every third hour
    const Case cases[] = {
        {0, 600, 0},                                    // never tried: at once
        {mark + 600, 600, mark + 10800 + 600},          // at its moment: the next one
        {mark + 601, 600, mark + 2 * 10800 + 600},      // just after it: three hours on at least
        {mark - 5, 600, mark + 10800 + 600},
        {mark + 1799, 1799, mark + 10800 + 1799},
    };
    for (const Case& c : cases) {
        clouds::Record record;
        record.tried = c.tried;
        record.offset = c.offset;
        EXPECT_EQ(clouds::NextFetchSeconds(record), c.next) << c.tried - mark;
        if (c.tried > 0) {
            EXPECT_GE(clouds::NextFetchSeconds(record) - c.tried, 10800);
        }
    }
}

TEST(CloudSources, DefaultSizeByTheLargestMapAndOnlySafeAddresses) {
    EXPECT_EQ(clouds::DefaultSource(1024), "https://matteason.github.io/live-cloud-maps/images/2048x1024/clouds.jpg");
    EXPECT_EQ(clouds::DefaultSource(2048), "https://matteason.github.io/live-cloud-maps/images/2048x1024/clouds.jpg");
    EXPECT_EQ(clouds::DefaultSource(3840), "https://matteason.github.io/live-cloud-maps/images/4096x2048/clouds.jpg");
    EXPECT_EQ(clouds::DefaultSource(16384), "https://matteason.github.io/live-cloud-maps/images/4096x2048/clouds.jpg");
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/clouds.jpg", true},
        {"HTTPS://example.com/clouds.jpg", true},
        {"http://127.0.0.1:8080/c.jpg", true},
        {"http://127.3.4.5/c.jpg", true},
        {"http://localhost/c.jpg", true},
        {"http://[::1]:80/c.jpg", true},
        {"http://example.com/c.jpg", false},
        {"http://127.0.0.1.example.com/c.jpg", false},
        {"http://user@127.0.0.1/c.jpg", false},
        {"http://127.0.0.1@example.com/c.jpg", false},
        {"ftp://example.com/c.jpg", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(clouds::UrlAllowed(c.url, &why), c.allowed) << c.url;
        EXPECT_EQ(why.empty(), c.allowed) << c.url;
    }
}

}  // namespace
