// desktop_wallpaper_probe.cpp - terralume.scr's per-monitor wallpaper path
// driven through a DesktopWallpaper object of the test's own, under Wine
// (which has none).
//
// The object is written against mingw-w64's declaration of the interface
// (shobjidl.h: its C vtable, its class and interface ids), not Terralume's:
// registered for CLSID_DesktopWallpaper with CoRegisterClassObject in this
// process, it is what the wallpaper's CoCreateInstance finds. One update
// (UpdateWallpaper, as "/w once" makes it) then runs here, for two monitors
// of different shapes, and every call that arrives is recorded by the
// method it arrived at. The checks:
//   - only the methods the update needs are called, each with arguments
//     that make sense for it: the monitor paths asked by index below the
//     count, the rectangles and pictures for the paths it was given;
//   - SetPosition makes the position DWPOS_STRETCH (the object said
//     DWPOS_CENTER), before the first SetWallpaper;
//   - SetWallpaper once per monitor, each with a BMP of its own of that
//     monitor's size, the two files different;
//   - the object is let go: every reference taken is released.
// A layout of Terralume's declaration that differs from the platform's puts
// calls at the wrong methods, or their arguments in the wrong places, which
// these checks see.
//
// Exit code 0 when every check held; each failure prints one line "FAIL: ...".
#define CINTERFACE
#define COBJMACROS
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include "tests/platform/win32/test_program.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using test_program::Fail;

// The two monitors: a 16:9 one and a 4:3 one beside it, lower down.
struct FakeMonitor {
    const wchar_t* path;
    RECT rect;
};
const FakeMonitor Monitors[] = {
    {L"\\\\?\\DISPLAY#TLM0001#4&1a2b3c&0&UID0#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}", {0, 0, 1024, 576}},
    {L"\\\\?\\DISPLAY#TLM0002#4&1a2b3c&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}", {1024, 100, 1824, 700}},
};
constexpr UINT MonitorCount = 2;

// Every call that arrived, as "Method" and its arguments.
struct Call {
    std::string method;
    int monitor = -1;        // the monitor a path named, -1 for none
    UINT index = 0;
    int position = -1;
    std::wstring picture;
};
std::vector<Call> Calls;
LONG References = 0;         // of the wallpaper object
DESKTOP_WALLPAPER_POSITION Position = DWPOS_CENTER;

int MonitorOf(LPCWSTR path) {
    for (int i = 0; i < int(MonitorCount); ++i) {
        if (path && std::wcscmp(path, Monitors[i].path) == 0) return i;
    }
    return -1;
}

void Record(const char* method, int monitor = -1) {
    Call c;
    c.method = method;
    c.monitor = monitor;
    Calls.push_back(c);
}

// --- The DesktopWallpaper object, on mingw-w64's C vtable. -----------------

IDesktopWallpaper Wallpaper;

HRESULT STDMETHODCALLTYPE WpQueryInterface(IDesktopWallpaper* self, REFIID iid, void** object) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDesktopWallpaper)) {
        *object = self;
        InterlockedIncrement(&References);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE WpAddRef(IDesktopWallpaper*) { return ULONG(InterlockedIncrement(&References)); }
ULONG STDMETHODCALLTYPE WpRelease(IDesktopWallpaper*) { return ULONG(InterlockedDecrement(&References)); }

HRESULT STDMETHODCALLTYPE WpSetWallpaper(IDesktopWallpaper*, LPCWSTR monitorID, LPCWSTR wallpaper) {
    Record("SetWallpaper", MonitorOf(monitorID));
    Calls.back().picture = wallpaper ? wallpaper : L"";
    return MonitorOf(monitorID) >= 0 && wallpaper ? S_OK : E_INVALIDARG;
}
HRESULT STDMETHODCALLTYPE WpGetWallpaper(IDesktopWallpaper*, LPCWSTR monitorID, LPWSTR* wallpaper) {
    Record("GetWallpaper", MonitorOf(monitorID));
    *wallpaper = nullptr;
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE WpGetMonitorDevicePathAt(IDesktopWallpaper*, UINT monitorIndex, LPWSTR* monitorID) {
    Record("GetMonitorDevicePathAt");
    Calls.back().index = monitorIndex;
    *monitorID = nullptr;
    if (monitorIndex >= MonitorCount) return E_INVALIDARG;
    const size_t bytes = (std::wcslen(Monitors[monitorIndex].path) + 1) * sizeof(wchar_t);
    *monitorID = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*monitorID, Monitors[monitorIndex].path, bytes);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE WpGetMonitorDevicePathCount(IDesktopWallpaper*, UINT* count) {
    Record("GetMonitorDevicePathCount");
    *count = MonitorCount;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE WpGetMonitorRECT(IDesktopWallpaper*, LPCWSTR monitorID, RECT* displayRect) {
    const int m = MonitorOf(monitorID);
    Record("GetMonitorRECT", m);
    if (m < 0) return E_INVALIDARG;
    *displayRect = Monitors[m].rect;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE WpSetBackgroundColor(IDesktopWallpaper*, COLORREF) {
    Record("SetBackgroundColor");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE WpGetBackgroundColor(IDesktopWallpaper*, COLORREF* color) {
    Record("GetBackgroundColor");
    *color = 0;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE WpSetPosition(IDesktopWallpaper*, DESKTOP_WALLPAPER_POSITION position) {
    Record("SetPosition");
    Calls.back().position = int(position);
    Position = position;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE WpGetPosition(IDesktopWallpaper*, DESKTOP_WALLPAPER_POSITION* position) {
    Record("GetPosition");
    *position = Position;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE WpSetSlideshow(IDesktopWallpaper*, IShellItemArray*) {
    Record("SetSlideshow");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE WpGetSlideshow(IDesktopWallpaper*, IShellItemArray** items) {
    Record("GetSlideshow");
    *items = nullptr;
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE WpSetSlideshowOptions(IDesktopWallpaper*, DESKTOP_SLIDESHOW_OPTIONS, UINT) {
    Record("SetSlideshowOptions");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE WpGetSlideshowOptions(IDesktopWallpaper*, DESKTOP_SLIDESHOW_OPTIONS*, UINT*) {
    Record("GetSlideshowOptions");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE WpAdvanceSlideshow(IDesktopWallpaper*, LPCWSTR, DESKTOP_SLIDESHOW_DIRECTION) {
    Record("AdvanceSlideshow");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE WpGetStatus(IDesktopWallpaper*, DESKTOP_SLIDESHOW_STATE*) {
    Record("GetStatus");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE WpEnable(IDesktopWallpaper*, WINBOOL) {
    Record("Enable");
    return E_NOTIMPL;
}

IDesktopWallpaperVtbl WallpaperMethods = {
    WpQueryInterface,      WpAddRef,          WpRelease,           WpSetWallpaper,
    WpGetWallpaper,        WpGetMonitorDevicePathAt, WpGetMonitorDevicePathCount, WpGetMonitorRECT,
    WpSetBackgroundColor,  WpGetBackgroundColor,     WpSetPosition,       WpGetPosition,
    WpSetSlideshow,        WpGetSlideshow,    WpSetSlideshowOptions, WpGetSlideshowOptions,
    WpAdvanceSlideshow,    WpGetStatus,       WpEnable,
};

// --- Its class object. -------------------------------------------------------

IClassFactory Factory;
int Created = 0;  // objects the factory handed out

HRESULT STDMETHODCALLTYPE CfQueryInterface(IClassFactory* self, REFIID iid, void** object) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE CfAddRef(IClassFactory*) { return 2; }
ULONG STDMETHODCALLTYPE CfRelease(IClassFactory*) { return 1; }
HRESULT STDMETHODCALLTYPE CfCreateInstance(IClassFactory*, IUnknown* outer, REFIID iid, void** object) {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const HRESULT result = WpQueryInterface(&Wallpaper, iid, object);
    if (SUCCEEDED(result)) ++Created;
    return result;
}
HRESULT STDMETHODCALLTYPE CfLockServer(IClassFactory*, WINBOOL) { return S_OK; }

IClassFactoryVtbl FactoryMethods = {CfQueryInterface, CfAddRef, CfRelease, CfCreateInstance, CfLockServer};

// --- The checks. -------------------------------------------------------------

// A BMP's width and height from its header; false when it is none.
bool BmpSize(const std::wstring& path, long* width, long* height) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    unsigned char header[26] = {};
    DWORD read = 0;
    const bool ok = ReadFile(file, header, sizeof header, &read, nullptr) && read == sizeof header &&
                    header[0] == 'B' && header[1] == 'M';
    CloseHandle(file);
    if (!ok) return false;
    auto at = [&](int i) {
        return long(int32_t(uint32_t(header[i]) | uint32_t(header[i + 1]) << 8 | uint32_t(header[i + 2]) << 16 |
                            uint32_t(header[i + 3]) << 24));
    };
    *width = at(18);
    *height = at(22);
    if (*height < 0) *height = -*height;
    return true;
}

void Check() {
    const char* allowed[] = {"GetMonitorDevicePathCount", "GetMonitorDevicePathAt", "GetMonitorRECT",
                             "GetPosition", "SetPosition", "SetWallpaper"};
    bool counted = false;
    int firstSet = -1, positionSet = -1;
    std::vector<const Call*> sets;
    for (size_t i = 0; i < Calls.size(); ++i) {
        const Call& c = Calls[i];
        bool known = false;
        for (const char* name : allowed) known = known || c.method == name;
        if (!known) {
            std::printf("FAIL: a call arrived at %s, which the update has no use for\n", c.method.c_str());
            ++test_program::Failures;
        }
        if (c.method == "GetMonitorDevicePathCount") counted = true;
        if (c.method == "GetMonitorDevicePathAt" && (!counted || c.index >= MonitorCount))
            Fail("GetMonitorDevicePathAt is asked for an index below the count it was given", long(c.index),
                 long(MonitorCount));
        if ((c.method == "GetMonitorRECT" || c.method == "SetWallpaper") && c.monitor < 0) {
            std::printf("FAIL: %s is given a monitor path the object never named\n", c.method.c_str());
            ++test_program::Failures;
        }
        if (c.method == "SetPosition") {
            if (c.position != DWPOS_STRETCH) Fail("SetPosition is given DWPOS_STRETCH", c.position, DWPOS_STRETCH);
            if (positionSet < 0) positionSet = int(i);
        }
        if (c.method == "SetWallpaper") {
            if (firstSet < 0) firstSet = int(i);
            sets.push_back(&c);
        }
    }
    if (positionSet < 0) Fail("SetPosition is called (the position was DWPOS_CENTER)");
    else if (firstSet >= 0 && positionSet > firstSet) Fail("SetPosition comes before the first SetWallpaper");
    if (sets.size() != MonitorCount) Fail("SetWallpaper is called once per monitor", long(sets.size()), MonitorCount);
    for (int m = 0; m < int(MonitorCount); ++m) {
        const Call* set = nullptr;
        int times = 0;
        for (const Call* c : sets) {
            if (c->monitor == m) {
                set = c;
                ++times;
            }
        }
        if (times != 1) {
            Fail("SetWallpaper names each monitor once", times, 1);
            continue;
        }
        long width = 0, height = 0;
        const RECT& r = Monitors[m].rect;
        if (!BmpSize(set->picture, &width, &height)) {
            std::printf("FAIL: monitor %d's picture %ls is a BMP\n", m, set->picture.c_str());
            ++test_program::Failures;
        } else if (width != r.right - r.left || height != r.bottom - r.top) {
            std::printf("FAIL: monitor %d's picture is %ldx%ld, not its %ldx%ld\n", m, width, height,
                        long(r.right - r.left), long(r.bottom - r.top));
            ++test_program::Failures;
        } else {
            std::printf("monitor %d: %ls %ldx%ld\n", m, set->picture.c_str(), width, height);
        }
    }
    if (sets.size() == 2 && sets[0]->picture == sets[1]->picture) Fail("the two monitors get two different files");
    if (Created < 1) Fail("the update creates the object through CoCreateInstance");
    if (References != 0) Fail("every reference to the object is released", References, 0);
}

}  // namespace

int main() {
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(GetModuleHandleW(nullptr));
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        Fail("COM starts");
        return 1;
    }
    Wallpaper.lpVtbl = &WallpaperMethods;
    Factory.lpVtbl = &FactoryMethods;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_DesktopWallpaper, reinterpret_cast<IUnknown*>(&Factory),
                                     CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
        Fail("CoRegisterClassObject takes the class object");
        return 1;
    }
    if (!UpdateWallpaper()) Fail("the update through the object succeeds");
    CoRevokeClassObject(cookie);
    for (const Call& c : Calls) {
        std::printf("call %s", c.method.c_str());
        if (c.monitor >= 0) std::printf(" monitor %d", c.monitor);
        if (c.method == "GetMonitorDevicePathAt") std::printf(" index %u", c.index);
        if (c.method == "SetPosition") std::printf(" position %d", c.position);
        std::printf("\n");
    }
    Check();
    CoUninitialize();
    std::printf("%s\n", test_program::Failures == 0 ? "all checks held" : "some checks failed");
    return test_program::Failures == 0 ? 0 : 1;
}
