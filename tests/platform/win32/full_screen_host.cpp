// full_screen_host.cpp - a Windows test program that hosts the real saver
// window full screen in its own process, through the host library, with the
// colour class decided before the window is made. Wine has no display of
// fewer than 256 colours, so this is how vector mode reaches the screen.
//
//   full_screen_host COLOURS GOFILE
//       Sets DisplayColours to COLOURS (16 or 1), makes the full-screen saver
//       window and runs its messages. After every relayout it prints
//       "frame N UNIX LEFT TOP RIGHT BOTTOM": the relayout's number from 1,
//       the frame's UTC time in seconds and MapRect. Once GOFILE exists (the
//       test has its screenshot) it destroys the window, which must end the
//       host's message loop; DisplayColours must still be COLOURS.
//
// GOFILE is a Windows path. Exit code 0 when every check held; each failure
// prints one line "FAIL: ...".
#include "display/day_night_frame.h"
#include "display/saver_window.h"
#include "platform/platform.h"
#include "platform/win32/host.h"

#include <windows.h>

#include "tests/platform/win32/test_program.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using test_program::Fail;
using test_program::Failures;
using test_program::PumpUntil;
using test_program::QuitPosted;

constexpr DWORD WaitLimit = 120000;  // milliseconds for the test to take its screenshot

int FullScreen(int colours, const char* goFile) {
    DisplayColours = colours;
    const plat::Window saver =
        CreateFullScreenSaverWindow(reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr)));
    if (!saver) {
        Fail("CreateFullScreenSaverWindow made no window");
        return 1;
    }
    int frames = 0;
    double lastFrame = 0;
    const bool went = PumpUntil(WaitLimit, [&] {
        if (FrameJulianDate != lastFrame) {
            lastFrame = FrameJulianDate;
            ++frames;
            const long long unixSeconds = std::llround((FrameJulianDate - 2440587.5) * 86400.0);
            std::printf("frame %d %lld %d %d %d %d\n", frames, unixSeconds, int(MapRect.left),
                        int(MapRect.top), int(MapRect.right), int(MapRect.bottom));
            std::fflush(stdout);
        }
        return QuitPosted || GetFileAttributesA(goFile) != INVALID_FILE_ATTRIBUTES;
    });
    if (!went) Fail("the test never said to go on");
    if (QuitPosted) Fail("the saver window closed before the test said so");
    if (frames == 0) Fail("the saver laid out no map");
    if (DisplayColours != colours) Fail("the window's creation changed DisplayColours");

    DestroyWindow(reinterpret_cast<HWND>(saver));
    PumpUntil(WaitLimit, [] { return QuitPosted; });
    if (!QuitPosted) Fail("the host's message loop was not told to end");
    return Failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[1], "16") == 0 || std::strcmp(argv[1], "1") == 0))
        return FullScreen(std::atoi(argv[1]), argv[2]);
    std::fprintf(stderr, "usage: full_screen_host 16|1 GOFILE\n");
    return 2;
}
