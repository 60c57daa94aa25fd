// host_state.cpp - the host state of the portable backend, its timer queue
// and the cursor's display count.
//
// The Linux hosts (platform/linux/: X11, XScreenSaver, headless) own the
// loop; what they share with the logic lives here: PreviewMode,
// ModuleInstance, SaverWindow, the default message handling, and the timers
// that SetTimer starts. Timers are kept on the tick count (GetTickCount), so
// a test clock drives them too.
#include "platform/platform.h"

#include <cstdint>

#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

namespace {

// Any non-null value serves as the module's instance: the portable
// resources are embedded and need no handle to find them.
char ModuleTag;

struct TimerEntry {
    plat::Window window;   // 0: a free slot
    uintptr_t id;
    unsigned interval;     // milliseconds, at least 1
    uint32_t due;          // tick count of the next WM_TIMER
};

// The saver starts one timer; a few slots leave room for tests.
constexpr int TimerSlots = 16;
TimerEntry Timers[TimerSlots];

// Display count of the cursor, as ShowCursor keeps it: shown while >= 0.
int CursorCount = 0;

// Milliseconds from now until due; negative once due has passed. The tick
// count wraps after 49.7 days; the signed difference stays right across it.
int32_t UntilDue(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(due - now);
}

}  // namespace

namespace plat {

int PreviewMode = 0;
Instance ModuleInstance = reinterpret_cast<Instance>(&ModuleTag);
Window SaverWindow = nullptr;

// Closing on input belongs to the X11 host's event loop, which sees the
// events before any message is made of them: nothing is left to do here.
intptr_t HostDefaultProc(Window, unsigned, uintptr_t, intptr_t) {
    return 0;
}

// SetTimer - starts (or restarts) timer id of window.
//
// Given:
//    window        the window whose procedure gets WM_TIMER
//    id            the timer's identifier
//    milliseconds  the interval (0 is taken as 1)
//    proc          must be null: no callback procedures
//
// Returned (function value):
//                  id, or 0 when no window is given, a callback is asked for
//                  or every slot is taken
uintptr_t SetTimer(Window window, uintptr_t id, unsigned milliseconds, void* proc) {
    if (window == nullptr || proc != nullptr) return 0;
    const unsigned interval = milliseconds == 0 ? 1 : milliseconds;
    TimerEntry* slot = nullptr;
    for (TimerEntry& t : Timers) {
        if (t.window == window && t.id == id) {
            slot = &t;
            break;
        }
        if (t.window == nullptr && slot == nullptr) slot = &t;
    }
    if (slot == nullptr) return 0;
    slot->window = window;
    slot->id = id;
    slot->interval = interval;
    slot->due = GetTickCount() + interval;
    return id;
}

// KillTimer - stops timer id of window; 0 when there is no such timer.
int KillTimer(Window window, uintptr_t id) {
    for (TimerEntry& t : Timers) {
        if (t.window != nullptr && t.window == window && t.id == id) {
            t = TimerEntry{};
            return 1;
        }
    }
    return 0;
}

// ShowCursor - adds 1 (show non-zero) or -1 to the display count and returns
// the new count; the cursor is shown while the count is 0 or more.
int ShowCursor(int show) {
    CursorCount += show ? 1 : -1;
    return CursorCount;
}

}  // namespace plat

namespace portable {

void KillWindowTimers(plat::Window window) {
    for (TimerEntry& t : Timers) {
        if (t.window != nullptr && t.window == window) t = TimerEntry{};
    }
}

// MillisecondsToNextTimer - how long until a timer of window is due.
//
// Given:
//    window  a window
//
// Returned (function value):
//            milliseconds on the tick count, 0 when one is due already; -1
//            when no timer of window runs
int MillisecondsToNextTimer(plat::Window window) {
    const uint32_t now = plat::GetTickCount();
    int best = -1;
    for (const TimerEntry& t : Timers) {
        if (t.window == nullptr || t.window != window) continue;
        int32_t wait = UntilDue(t.due, now);
        if (wait < 0) wait = 0;
        if (best < 0 || wait < best) best = static_cast<int>(wait);
    }
    return best;
}

// DispatchDueTimers - the timers of window that are due, as WM_TIMER.
//
// Given:
//    window  a window
//
// Notes:
//    1. One WM_TIMER for each timer that is due, each then scheduled one
//       interval on. A host that fell behind by more than an interval (a
//       suspended system, a stopped process) gets one tick, not a burst, and
//       the timer keeps its period from now.
void DispatchDueTimers(plat::Window window) {
    const uint32_t now = plat::GetTickCount();
    for (int i = 0; i < TimerSlots; ++i) {
        TimerEntry& t = Timers[i];
        if (t.window == nullptr || t.window != window) continue;
        if (UntilDue(t.due, now) > 0) continue;
        const uintptr_t id = t.id;
        if (UntilDue(t.due + t.interval, now) <= 0) {
            t.due = now + t.interval;
        } else {
            t.due += t.interval;
        }
        // The procedure may kill or restart this timer (or others); the slot
        // is read afresh on the next turn.
        SendMessage(window, plat::WM_TIMER, id, 0);
    }
}

}  // namespace portable
