// wallpaper_probe.cpp - a Windows test program for terralume.scr's wallpaper
// ("/w"), run in the same Wine prefix and on the same desktop as the saver.
//
//   wallpaper_probe idle
//       Opens the desktop and does nothing for an hour: a program that
//       keeps Wine's virtual desktop open between the saver's runs (the
//       desktop closes when its last program ends).
//   wallpaper_probe service present|absent
//       Waits up to a minute for the wallpaper service's window (class
//       "TerralumeWallpaper") to exist, or to be gone.
//   wallpaper_probe service close|endsession|resume
//       Posts WM_CLOSE to the service's window, or sends it what Windows
//       sends at logoff (WM_QUERYENDSESSION, then WM_ENDSESSION with TRUE)
//       or after a resume from sleep (WM_POWERBROADCAST with
//       PBT_APMRESUMEAUTOMATIC).
//   wallpaper_probe resize WIDTH HEIGHT
//       Changes the display's mode to that size (Wine's virtual desktop
//       takes it), which tells every window WM_DISPLAYCHANGE.
//   wallpaper_probe usage
//       Prints the service's working set and its peak, as Windows counts
//       them: "working_set_kb N peak_kb N".
//   wallpaper_probe box checked|clear
//       The settings dialog's box "Keep the desktop wallpaper up to date"
//       must show that state.
//   wallpaper_probe compose realistic|classic
//       The picture the service's home draws over a virtual screen of two
//       monitors of different shapes (1024x576 at 0,0 and 800x600 at
//       1024,100), at a time when the Moon stands at the maps' left edge:
//       each monitor's part is exactly the whole map DrawWholeMap draws at
//       its size in that style (the 16:9 one stretched, the 4:3 one
//       contained), the Moon as the setting says and cut at the monitor's
//       edge, and the rest is black.
//   wallpaper_probe picture SHOT.ppm BMP FROM UNTIL realistic|classic moon|nomoon
//       BMP (a Windows path) is the wallpaper: a 24-bit picture of the
//       screen's size; lit where the Sun is up at UNTIL (UTC seconds) and
//       dark where it is down; and the whole map exactly as DrawWholeMap
//       draws it in that style, fitted by its shape, with or without the
//       Moon, for one second from FROM to UNTIL. For the realistic style the screenshot SHOT.ppm
//       (binary PPM, the desktop at its top left) must show the picture.
//
// Exit code 0 when every check held; each failure prints one line "FAIL: ...".
#include "display/display.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"
#include "resources/resource_ids.h"

#include <windows.h>
#include <psapi.h>

#include "tests/platform/win32/test_program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using test_program::Fail;
using test_program::Failures;
using test_program::PumpUntil;

constexpr DWORD WaitLimit = 60000;  // milliseconds
constexpr char ServiceClass[] = "TerralumeWallpaper";

HWND Service() { return FindWindowA(ServiceClass, nullptr); }

int ServiceCommand(const char* what) {
    if (std::strcmp(what, "present") == 0 || std::strcmp(what, "absent") == 0) {
        const bool wanted = what[0] == 'p';
        if (!PumpUntil(WaitLimit, [&] { return (Service() != nullptr) == wanted; }))
            Fail(wanted ? "the service's window did not come" : "the service's window did not go");
        return Failures ? 1 : 0;
    }
    HWND service = Service();
    if (!service) {
        Fail("no service window");
        return 1;
    }
    DWORD_PTR answer = 0;
    if (std::strcmp(what, "close") == 0) {
        PostMessageA(service, WM_CLOSE, 0, 0);
    } else if (std::strcmp(what, "endsession") == 0) {
        if (!SendMessageTimeoutA(service, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, WaitLimit,
                                 &answer) ||
            answer == 0)
            Fail("the service refused the end of the session");
        SendMessageTimeoutA(service, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, WaitLimit, &answer);
    } else if (std::strcmp(what, "resume") == 0) {
        if (!SendMessageTimeoutA(service, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, SMTO_NORMAL, WaitLimit,
                                 &answer))
            Fail("the service did not answer WM_POWERBROADCAST");
    } else {
        Fail("no such service command");
    }
    return Failures ? 1 : 0;
}

int Resize(int width, int height) {
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = DWORD(width);
    mode.dmPelsHeight = DWORD(height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsW(&mode, 0);
    if (result != DISP_CHANGE_SUCCESSFUL) Fail("ChangeDisplaySettings", result, DISP_CHANGE_SUCCESSFUL);
    return Failures ? 1 : 0;
}

int Usage() {
    HWND service = Service();
    DWORD id = 0;
    if (service) GetWindowThreadProcessId(service, &id);
    HANDLE process = id ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id) : nullptr;
    if (!process) {
        Fail("no service process");
        return 1;
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process, &memory, sizeof memory)) {
        Fail("the service's figures cannot be read");
        CloseHandle(process);
        return 1;
    }
    std::printf("working_set_kb %llu peak_kb %llu\n", static_cast<unsigned long long>(memory.WorkingSetSize / 1024),
                static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    CloseHandle(process);
    return 0;
}

int Box(const char* expect) {
    HWND dialog = nullptr;
    PumpUntil(WaitLimit, [&] { return (dialog = FindWindowA("#32770", "Terralume Screen Saver")) != nullptr; });
    if (!dialog) {
        Fail("no dialog \"Terralume Screen Saver\"");
        return 1;
    }
    if (!GetDlgItem(dialog, IDC_KEEP_WALLPAPER)) {
        Fail("the dialog has no box \"Keep the desktop wallpaper up to date\"");
        return 1;
    }
    const bool checked = SendDlgItemMessageA(dialog, IDC_KEEP_WALLPAPER, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != (std::strcmp(expect, "checked") == 0))
        Fail(checked ? "the wallpaper box is checked" : "the wallpaper box is clear");
    return Failures ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The picture.

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

int Red(uint32_t c) { return int(c >> 16) & 0xFF; }
int Green(uint32_t c) { return int(c >> 8) & 0xFF; }
int Blue(uint32_t c) { return int(c) & 0xFF; }

bool ReadBmp(const char* path, Picture* picture) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    BITMAPFILEHEADER fileHeader = {};
    BITMAPINFOHEADER info = {};
    bool ok = std::fread(&fileHeader, sizeof fileHeader, 1, file) == 1 &&
              std::fread(&info, sizeof info, 1, file) == 1 && fileHeader.bfType == 0x4D42 &&
              info.biBitCount == 24 && info.biCompression == BI_RGB && info.biWidth > 0 && info.biHeight > 0 &&
              std::fseek(file, long(fileHeader.bfOffBits), SEEK_SET) == 0;
    if (ok) {
        picture->width = info.biWidth;
        picture->height = info.biHeight;
        picture->pixels.resize(size_t(info.biWidth) * size_t(info.biHeight));
        std::vector<uint8_t> row((size_t(info.biWidth) * 3 + 3) & ~size_t(3));
        for (int y = info.biHeight - 1; ok && y >= 0; --y) {
            ok = std::fread(row.data(), 1, row.size(), file) == row.size();
            for (int x = 0; ok && x < info.biWidth; ++x)
                picture->pixels[size_t(y) * size_t(info.biWidth) + size_t(x)] =
                    (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
        }
    }
    std::fclose(file);
    return ok;
}

bool ReadPpm(const char* path, Picture* picture) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char magic[3] = {};
    int maxValue = 0;
    bool ok = std::fscanf(file, "%2s %d %d %d", magic, &picture->width, &picture->height, &maxValue) == 4 &&
              std::strcmp(magic, "P6") == 0 && maxValue == 255 && picture->width > 0 && picture->height > 0 &&
              std::fgetc(file) != EOF;
    if (ok) {
        std::vector<uint8_t> rgb(size_t(picture->width) * size_t(picture->height) * 3);
        ok = std::fread(rgb.data(), 1, rgb.size(), file) == rgb.size();
        picture->pixels.resize(rgb.size() / 3);
        for (size_t i = 0; ok && i < picture->pixels.size(); ++i)
            picture->pixels[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    }
    std::fclose(file);
    return ok;
}

// The Julian date of a UTC second, the way the saver takes its clock.
double JulianOfSecond(time_t second) {
    std::tm utc{};
    gmtime_s(&utc, &second);
    return TmToJulian(&utc);
}

// The whole map as DrawWholeMap draws it on a memory surface like the screen
// for a wallpaper of the style: its fit by its shape, moon -1: as the setting
// says.
Picture Drawn(int width, int height, MapStyle style, int moon, double julianDate) {
    Picture drawn;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        DeleteDC(dc);
        return drawn;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    wallpaper::Settings settings;
    settings.style = style;
    if (moon != -1) settings.showMoon = moon != 0;
    const MapOptions options = wallpaper::MapOptionsFor(settings, width, height);
    if (DrawWholeMap(reinterpret_cast<plat::Surface>(dc), width, height, options, julianDate)) {
        GdiFlush();
        drawn.width = width;
        drawn.height = height;
        drawn.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(width) * height);
        for (uint32_t& p : drawn.pixels) p &= 0xFFFFFF;
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return drawn;
}

// Lit where the Sun is up, dark where it is down: the mean brightness of the
// pixels well inside each half of the globe.
void CheckDayAndNight(const Picture& picture, time_t when) {
    const double t = JulianOfSecond(when);
    double rightAscension, declination, radius, trueLongitude;
    SunPosition(t, &rightAscension, &declination, &radius, &trueLongitude);
    const double sunLongitude = std::remainder(rightAscension - 15.0 * GreenwichSiderealTime(t), 360.0);
    constexpr double Radians = 0.017453292519943295;
    double sum[2] = {0, 0};
    long count[2] = {0, 0};
    for (int y = 0; y < picture.height; y += 2) {
        const double latitude = 90.0 - (y + 0.5) * 180.0 / picture.height;
        for (int x = 0; x < picture.width; x += 2) {
            const double longitude = (x + 0.5) * 360.0 / picture.width - 180.0;
            const double h = std::sin(latitude * Radians) * std::sin(declination * Radians) +
                             std::cos(latitude * Radians) * std::cos(declination * Radians) *
                                 std::cos((longitude - sunLongitude) * Radians);
            if (std::fabs(h) < 0.2) continue;  // twilight, and the time since the picture
            const uint32_t p = picture.At(x, y);
            sum[h > 0] += 0.299 * Red(p) + 0.587 * Green(p) + 0.114 * Blue(p);
            ++count[h > 0];
        }
    }
    const double dark = count[0] ? sum[0] / double(count[0]) : 0, lit = count[1] ? sum[1] / double(count[1]) : 0;
    std::printf("mean brightness: %.1f where the Sun is up, %.1f where it is down\n", lit, dark);
    if (count[0] < 1000 || count[1] < 1000) Fail("too few pixels in a half of the globe");
    if (lit < 2 * dark + 10) Fail("the lit half is not brighter than the dark half");
}

double ComposeDate = 0;  // the compose check's time, for its home's clock

int Compose(const char* styleName) {
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr));
    const MapStyle style = std::strcmp(styleName, "classic") == 0 ? MapStyle::Classic : MapStyle::Realistic;
    // A minute when the sub-lunar point is within a quarter of a degree of
    // the maps' left edge (180 degrees west): the second monitor's Moon then
    // reaches over the first monitor, whose map is drawn before.
    double julianDate = 2461000.5, mapLongitude = 0;
    int moonRow = 0;
    for (int minute = 0; minute < 2 * 1440; ++minute, julianDate += 1.0 / 1440) {
        double longitude, latitude, distance, rightAscension, declination;
        MoonPosition(julianDate, &longitude, &latitude, &distance);
        EclipticToEquatorial(julianDate, longitude, latitude, &rightAscension, &declination);
        mapLongitude = MapLongitude(rightAscension, GreenwichSiderealTime(julianDate));
        moonRow = MapRow(600, declination);
        if (mapLongitude < 0.25) break;
    }
    std::printf("the Moon over map longitude %.2f, row %d of 600, at Julian date %.6f\n", mapLongitude, moonRow,
                julianDate);
    if (mapLongitude >= 0.25) Fail("no time with the Moon at the maps' edge");
    // The service's own home, but for the two monitors and a setter that
    // takes the picture's pixels.
    wallpaper::Home home = WallpaperHome();
    home.monitors = [](wallpaper::MonitorReading* reading, std::string*) {
        wallpaper::Monitor left, right;
        left.name = "left";
        left.width = 1024;
        left.height = 576;
        right.name = "right";
        right.x = 1024;
        right.y = 100;
        right.width = 800;
        right.height = 600;
        reading->monitors = {left, right};
        return true;
    };
    static std::vector<uint32_t> Shown;
    static int ShownWidth = 0, ShownHeight = 0;
    home.set = [](std::vector<wallpaper::Picture>* pictures, const wallpaper::Settings&, std::string*) {
        const wallpaper::Picture& p = pictures->front();
        ShownWidth = p.target.width;
        ShownHeight = p.target.height;
        GdiFlush();
        for (int y = 0; y < ShownHeight; ++y)
            for (int x = 0; x < ShownWidth; ++x)
                Shown.push_back(p.surface.pixels[size_t(y) * size_t(p.surface.stride) + size_t(x)] & 0xFFFFFF);
        pictures->front().taken = true;
        return true;
    };
    const wallpaper::Setter setter = {"the desktop", wallpaper::Layout::Spanned, false};
    home.julianDateNow = [] { return ComposeDate; };
    ComposeDate = julianDate;
    if (wallpaper::Update(home, setter, wallpaper::Settings{}) != wallpaper::UpdateResult::Set ||
        ShownWidth != 1824 || ShownHeight != 700) {
        Fail("the picture over two monitors was not drawn at 1824x700");
        return 1;
    }
    const std::vector<RECT> maps = {{0, 0, 1024, 576}, {1024, 100, 1824, 700}};
    std::vector<bool> inMap(size_t(ShownWidth) * size_t(ShownHeight), false);
    for (const RECT& map : maps) {
        const int width = map.right - map.left, height = map.bottom - map.top;
        const Picture alone = Drawn(width, height, style, -1, julianDate);
        if (alone.pixels.empty()) {
            Fail("DrawWholeMap drew nothing");
            continue;
        }
        long differ = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t at = size_t(map.top + y) * size_t(ShownWidth) + size_t(map.left + x);
                inMap[at] = true;
                differ += Shown[at] != alone.At(x, y);
            }
        }
        std::printf("monitor %ldx%ld at %ld,%ld (%s): %ld pixels differ from the whole map at its size\n",
                    map.right - map.left, map.bottom - map.top, map.left, map.top,
                    wallpaper::FitForShape(width, height) == MapFit::Stretch ? "stretched" : "contained", differ);
        if (differ) Fail("a monitor's part is not the whole map at its size");
    }
    long stray = 0;
    for (size_t i = 0; i < inMap.size(); ++i) stray += !inMap[i] && Shown[i] != 0;
    if (stray) Fail("pixels drawn outside the monitors", stray, 0);
    ReleaseWholeMap();
    return Failures ? 1 : 0;
}

int CheckPicture(const char* shotPath, const char* bmpPath, time_t from, time_t until, const char* styleName,
                 const char* moonName) {
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr));
    const MapStyle style = std::strcmp(styleName, "classic") == 0 ? MapStyle::Classic : MapStyle::Realistic;
    const int moon = std::strcmp(moonName, "moon") == 0 ? 1 : 0;
    Picture picture;
    if (!ReadBmp(bmpPath, &picture)) {
        Fail("the wallpaper is no 24-bit BMP");
        return 1;
    }
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    std::printf("wallpaper %dx%d, screen %dx%d\n", picture.width, picture.height, screenWidth, screenHeight);
    if (picture.width != screenWidth || picture.height != screenHeight)
        Fail("the wallpaper is not of the screen's size");
    CheckDayAndNight(picture, until);

    // The very picture DrawWholeMap draws, for one second of the update.
    long best = -1;
    time_t bestSecond = from;
    for (time_t second = from; second <= until && best != 0; ++second) {
        const Picture drawn = Drawn(picture.width, picture.height, style, moon, JulianOfSecond(second));
        if (drawn.pixels.size() != picture.pixels.size()) {
            Fail("DrawWholeMap drew nothing");
            break;
        }
        long differ = 0;
        for (size_t i = 0; i < drawn.pixels.size(); ++i) differ += drawn.pixels[i] != picture.pixels[i];
        if (best < 0 || differ < best) {
            best = differ;
            bestSecond = second;
        }
    }
    ReleaseWholeMap();
    std::printf("as drawn for %lld: %ld pixels differ\n", static_cast<long long>(bestSecond), best);
    if (best != 0)
        Fail("the wallpaper is not the whole map in that style, as ShowMoon says, of any second of its update");

    if (style == MapStyle::Realistic) {
        Picture shot;
        if (!ReadPpm(shotPath, &shot) || shot.width < picture.width || shot.height < picture.height) {
            Fail("no screenshot of the desktop");
            return 1;
        }
        long off = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t a = shot.At(x, y), b = picture.At(x, y);
                off += std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)),
                                 std::abs(Blue(a) - Blue(b))}) > 8;
            }
        }
        std::printf("the desktop shows the wallpaper but for %ld pixels\n", off);
        if (off * 100 > long(picture.pixels.size())) Fail("the desktop does not show the wallpaper");
    }
    return Failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 2 && std::strcmp(argv[1], "idle") == 0) {
        // Asking for the desktop's window makes Wine open the desktop.
        if (!GetDesktopWindow()) Fail("no desktop window");
        PumpUntil(3600000, [] { return false; });
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "service") == 0) return ServiceCommand(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "resize") == 0) return Resize(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "usage") == 0) return Usage();
    if (argc == 3 && std::strcmp(argv[1], "box") == 0) return Box(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "compose") == 0) return Compose(argv[2]);
    if (argc == 8 && std::strcmp(argv[1], "picture") == 0)
        return CheckPicture(argv[2], argv[3], time_t(std::atoll(argv[4])), time_t(std::atoll(argv[5])), argv[6],
                            argv[7]);
    std::fprintf(stderr,
                 "usage: wallpaper_probe idle\n"
                 "       wallpaper_probe service present|absent|close|endsession|resume\n"
                 "       wallpaper_probe resize WIDTH HEIGHT\n"
                 "       wallpaper_probe usage\n"
                 "       wallpaper_probe box checked|clear\n"
                 "       wallpaper_probe compose realistic|classic\n"
                 "       wallpaper_probe picture SHOT.ppm BMP FROM UNTIL realistic|classic moon|nomoon\n");
    return 2;
}
