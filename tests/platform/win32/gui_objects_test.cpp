// gui_objects_test.cpp - a Windows test program that hosts the full-screen
// saver window through the host library for some minutes of the real clock
// and counts the process's GDI and USER objects at every relayout.
//
//   gui_objects_test RELAYOUTS
//       Runs until RELAYOUTS relayouts have happened (one at the start, then
//       one at each new minute). After each relayout it prints
//       "relayout K gdi G user U" and makes the next relayout remake the
//       Moon icon as well (the saver remakes it only every five minutes).
//       Every relayout from the first on, and every status-line tick in
//       between, must find the same counts. A first window, up to its first
//       relayout, is made and destroyed before, so that what the system and
//       the host make once per process (the window class, fonts, caches) is
//       there; once the second window is destroyed, the counts must be back
//       where they were after the first.
//
// The counts come from GetGuiResources. Wine answers that with 0 and
// ERROR_CALL_NOT_IMPLEMENTED; there the live entries of the process's GDI
// handle table are counted instead, and for USER the handles that name a
// window, an icon or a cursor. Exit code 0 when every check held; each
// failure prints one line "FAIL: ...".
#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/saver_window.h"
#include "display/settings_dialog.h"
#include "display/status_line.h"
#include "display/vector_base_map.h"
#include "mapdata/earth_image.h"
#include "platform/platform.h"
#include "platform/win32/host.h"
#include "tests/display/display_state.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int Failures = 0;

void Fail(const char* what, long a, long b) {
    std::printf("FAIL: %s (%ld, expected %ld)\n", what, a, b);
    std::fflush(stdout);
    ++Failures;
}

// A GDI handle table entry as the process environment block points at it
// (24 bytes: kernel object, owner, unique, type, flags, user data); type 0
// marks a free entry.
struct GdiEntry {
    uint64_t object;
    uint32_t owner;
    uint16_t unique;
    uint8_t type;
    uint8_t flags;
    uint64_t user;
};

HDC ProbeSurface = nullptr;  // a 1 by 1 memory surface that probe icons draw on

int CountGdiObjects() {
    SetLastError(0);
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted != 0 || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return int(counted);
    const uint8_t* peb = nullptr;  // the process environment block, from the thread's
    asm("movq %%gs:0x60, %0" : "=r"(peb));
    const auto* table = *reinterpret_cast<GdiEntry* const*>(peb + 0xF8);  // GdiSharedHandleTable
    if (table == nullptr) return -1;
    int live = 0;
    for (int i = 0; i < 65536; ++i) live += table[i].type != 0;
    return live;
}

int CountUserObjects() {
    SetLastError(0);
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (counted != 0 || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return int(counted);
    // USER handles accept their 16-bit index alone.
    int live = 0;
    for (uintptr_t h = 0x20; h < 0x10000; h += 2) {
        if (IsWindow(reinterpret_cast<HWND>(h)) ||
            DrawIconEx(ProbeSurface, 0, 0, reinterpret_cast<HICON>(h), 1, 1, 0, nullptr, DI_NORMAL))
            ++live;
    }
    return live;
}

bool QuitPosted = false;

// Handles this thread's messages for up to milliseconds, calling each()
// after every message; stops early when done() holds.
template <typename Each, typename Done>
void Pump(DWORD milliseconds, Each each, Done done) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) QuitPosted = true;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            each();
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

// Back to the state at process start, for the next window: the display
// modules forget (the window's destruction released what they held; the
// Moon icon and the frame's table are released here), and the host too.
void ResetSaverState() {
    ResetDisplayModules();
    ResetHostState();
    QuitPosted = false;
}

struct Counts {
    int gdi, user;
};

Counts CountObjects() { return Counts{CountGdiObjects(), CountUserObjects()}; }

// One full-screen saver window until it has made wanted relayouts (or the
// time allowed has passed), checked as above when check, then destroyed.
void RunSaverWindow(int wanted, bool check) {
    const plat::Window saver =
        CreateFullScreenSaverWindow(reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr)));
    if (saver == nullptr) {
        Fail("CreateFullScreenSaverWindow made no window", 0, 1);
        return;
    }
    int relayouts = 0, ticksChecked = 0;
    int lastMinute = LastMinuteDrawn;
    Counts run = {-1, -1};
    DWORD lastCheck = GetTickCount();
    const DWORD limit = DWORD(wanted) * 60000 + 30000;
    Pump(
        limit,
        [&] {
            if (LastMinuteDrawn == lastMinute) {
                // A status-line tick now and then: the same counts.
                if (!check || relayouts == 0 || GetTickCount() - lastCheck < 10000) return;
                lastCheck = GetTickCount();
                ++ticksChecked;
                const Counts now = CountObjects();
                if (now.gdi != run.gdi) Fail("GDI objects between relayouts", now.gdi, run.gdi);
                if (now.user != run.user) Fail("USER objects between relayouts", now.user, run.user);
                run = now;  // each change is reported once
                return;
            }
            lastMinute = LastMinuteDrawn;
            ++relayouts;
            if (!check) return;
            const Counts now = CountObjects();
            std::printf("relayout %d gdi %d user %d\n", relayouts, now.gdi, now.user);
            std::fflush(stdout);
            if (relayouts > 1) {
                if (now.gdi != run.gdi) Fail("GDI objects at a relayout", now.gdi, run.gdi);
                if (now.user != run.user) Fail("USER objects at a relayout", now.user, run.user);
            }
            run = now;
            LastPhaseDate = -1e10;  // the next relayout remakes the Moon icon
        },
        [&] { return relayouts >= wanted || QuitPosted; });
    if (relayouts < wanted) Fail("relayouts in the time allowed", relayouts, wanted);
    if (QuitPosted) Fail("the saver closed on its own", 1, 0);
    if (check) std::printf("checked %d ticks between relayouts\n", ticksChecked);

    DestroyWindow(reinterpret_cast<HWND>(saver));
    Pump(5000, [] {}, [] { return QuitPosted; });
    if (!QuitPosted) Fail("the host's message loop was not told to end", 0, 1);
    ResetSaverState();
}

}  // namespace

int main(int argc, char** argv) {
    const int wanted = argc == 2 ? std::atoi(argv[1]) : 0;
    if (wanted < 2) {
        std::fprintf(stderr, "usage: gui_objects_test RELAYOUTS (at least 2)\n");
        return 2;
    }
    HDC screen = GetDC(nullptr);
    ProbeSurface = CreateCompatibleDC(screen);
    HBITMAP probeBitmap = CreateCompatibleBitmap(screen, 1, 1);
    HGDIOBJ probeOriginal = SelectObject(ProbeSurface, probeBitmap);
    ReleaseDC(nullptr, screen);

    const Counts start = CountObjects();
    RunSaverWindow(1, false);
    const Counts before = CountObjects();
    std::printf("start gdi %d user %d; after a first window gdi %d user %d\n", start.gdi,
                start.user, before.gdi, before.user);
    if (before.gdi <= 0 || before.user <= 0) Fail("no objects counted", 0, 1);

    RunSaverWindow(wanted, true);
    const Counts after = CountObjects();
    std::printf("after gdi %d user %d\n", after.gdi, after.user);
    if (after.gdi != before.gdi) Fail("GDI objects after the window", after.gdi, before.gdi);
    if (after.user != before.user) Fail("USER objects after the window", after.user, before.user);

    SelectObject(ProbeSurface, probeOriginal);
    DeleteObject(probeBitmap);
    DeleteDC(ProbeSurface);
    std::fflush(stdout);
    return Failures ? 1 : 0;
}
