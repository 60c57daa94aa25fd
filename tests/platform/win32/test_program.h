// test_program.h - what the Windows test programs share: failures printed as
// one "FAIL: ..." line each and counted for the exit code, and a message pump
// that runs until a condition holds.
#ifndef TERRALUME_TESTS_WIN32_TEST_PROGRAM_H
#define TERRALUME_TESTS_WIN32_TEST_PROGRAM_H

#include <windows.h>

#include <cstdio>

namespace test_program {

inline int Failures = 0;
inline bool QuitPosted = false;  // WM_QUIT seen: the host's message loop was told to end

inline void Fail(const char* what) {
    std::printf("FAIL: %s\n", what);
    std::fflush(stdout);
    ++Failures;
}

inline void Fail(const char* what, long got, long expected) {
    std::printf("FAIL: %s (got %ld, expected %ld)\n", what, got, expected);
    std::fflush(stdout);
    ++Failures;
}

// Handles this thread's messages for up to milliseconds, or until done()
// holds; returns done()'s last answer.
template <typename Done>
bool PumpUntil(DWORD milliseconds, Done done) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) QuitPosted = true;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (done()) return true;
        if (GetTickCount() - start > milliseconds) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

}  // namespace test_program

#endif
