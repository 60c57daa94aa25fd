// saver_host.cpp - a Windows test program that hosts the real saver window
// in its own process, through the host library, so that what the saver
// draws shows on the screen under Wine (which shows nothing that another
// process draws into a child window).
//
//   saver_host preview GOFILE
//       A borderless white 152x112 popup at 100,100 with the saver's
//       preview window in it. Once the saver has laid out its first map,
//       prints "preview X Y WIDTH HEIGHT LEFT TOP RIGHT BOTTOM": the client
//       area on the screen and MapRect within it. Waits for GOFILE to exist
//       (the test takes its screenshot), then destroys the parent, which
//       must destroy the saver window and end the host's message loop.
//
// GOFILE is a Windows path. Exit code 0 when every check held; each failure
// prints one line "FAIL: ...".
#include "display/saver_window.h"
#include "platform/platform.h"
#include "platform/win32/host.h"

#include <windows.h>

#include "tests/platform/win32/test_program.h"

#include <cstdio>
#include <cstring>

namespace {

using test_program::Fail;
using test_program::Failures;
using test_program::PumpUntil;
using test_program::QuitPosted;

constexpr DWORD WaitLimit = 60000;  // milliseconds for anything to happen

int Preview(const char* goFile) {
    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = DefWindowProcA;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    parentClass.lpszClassName = "TerralumeHostedParent";
    RegisterClassA(&parentClass);
    HWND parent = CreateWindowExA(0, "TerralumeHostedParent", "Terralume Hosted Preview",
                                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 152, 112,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!parent) {
        Fail("no parent window");
        return 1;
    }

    const plat::Window saver = CreatePreviewSaverWindow(
        reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr)),
        reinterpret_cast<plat::Window>(parent));
    if (!saver) {
        Fail("CreatePreviewSaverWindow made no window");
        return 1;
    }
    if (plat::SaverWindow != saver) Fail("SaverWindow is not the preview window");
    if (plat::PreviewMode != 1) Fail("PreviewMode is not 1");

    if (!PumpUntil(WaitLimit, [] { return LastMinuteDrawn != -1; }))
        Fail("the saver laid out no map");
    PumpUntil(300, [] { return false; });

    POINT origin = {0, 0};
    ClientToScreen(parent, &origin);
    RECT client = {};
    GetClientRect(parent, &client);
    std::printf("preview %ld %ld %ld %ld %d %d %d %d\n", origin.x, origin.y, client.right,
                client.bottom, int(MapRect.left), int(MapRect.top), int(MapRect.right),
                int(MapRect.bottom));
    std::fflush(stdout);
    if (!PumpUntil(WaitLimit, [&] { return GetFileAttributesA(goFile) != INVALID_FILE_ATTRIBUTES; }))
        Fail("the test never said to go on");

    DestroyWindow(parent);
    PumpUntil(WaitLimit, [] { return QuitPosted; });
    if (IsWindow(reinterpret_cast<HWND>(saver))) Fail("the saver window outlived its parent");
    if (!QuitPosted) Fail("the host's message loop was not told to end");
    return Failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "preview") == 0) return Preview(argv[2]);
    std::fprintf(stderr, "usage: saver_host preview GOFILE\n");
    return 2;
}
