// schedule.cpp - when a wallpaper updates: at the next multiple of its
// interval on the wall clock (so every machine shows the same minute's
// Earth), once a burst of monitor changes has settled, and, when the desktop
// has gone away, after waits that double from a second up to a minute.
//
// The functions only compute; the homes wait (poll() on Linux, the message
// loop's timers on Windows) and read the clocks.
#include "wallpaper/wallpaper.h"

#include <algorithm>

namespace wallpaper {

// NextUpdateSeconds - the next update's time on the wall clock.
//
// Given:
//    nowUnixSeconds  the wall clock, seconds since 1970 (UTC)
//    everyMinutes    the interval, 1 or more (less is taken as 1)
//
// Returned (function value):
//                    the first multiple of the interval after now, seconds
//                    since 1970: 12:05:00 for every 5 minutes at 12:03:10,
//                    and 12:10:00 at 12:05:00 itself
int64_t NextUpdateSeconds(int64_t nowUnixSeconds, int everyMinutes) {
    const int64_t period = int64_t(std::max(everyMinutes, 1)) * 60;
    int64_t quotient = nowUnixSeconds / period;
    if (nowUnixSeconds < 0 && nowUnixSeconds % period != 0) --quotient;  // floor
    return (quotient + 1) * period;
}

// ScheduleUpdated - an update has been made.
//
// Given:
//    now      the monotonic clock, milliseconds
//    reached  the desktop answered
//
// Notes:
//    1. Nothing is due any more, a settling burst is done with. A desktop
//       not reached is tried again after the back-off, which doubles (to at
//       most MaxRetrySeconds); one reached starts the back-off anew.
void ScheduleUpdated(Schedule* schedule, int64_t now, bool reached) {
    schedule->due = false;
    schedule->settleAt = -1;
    if (reached) {
        schedule->retryAt = -1;
        schedule->retrySeconds = 1;
        return;
    }
    schedule->retryAt = now + int64_t(schedule->retrySeconds) * 1000;
    schedule->retrySeconds = std::min(schedule->retrySeconds * 2, MaxRetrySeconds);
}

// ScheduleMonitorsChanged - a monitor changed: an update SettleMilliseconds
// after the first change of a burst, so a burst makes one update.
void ScheduleMonitorsChanged(Schedule* schedule, int64_t now) {
    if (schedule->settleAt < 0) schedule->settleAt = now + SettleMilliseconds;
}

// ScheduleDesktopLost - the desktop went away: tried again after a second,
// then after longer and longer waits; what was settling is dropped.
void ScheduleDesktopLost(Schedule* schedule, int64_t now) {
    schedule->settleAt = -1;
    schedule->retrySeconds = 1;
    schedule->retryAt = now + 1000;
}

// ScheduleRetryFailed - the desktop is still not there: the next try after
// the back-off, which doubles.
void ScheduleRetryFailed(Schedule* schedule, int64_t now) {
    schedule->retryAt = now + int64_t(schedule->retrySeconds) * 1000;
    schedule->retrySeconds = std::min(schedule->retrySeconds * 2, MaxRetrySeconds);
}

// ScheduleTimeout - how long the home may wait for events.
//
// Returned (function value):
//    0 when an update is due; else the milliseconds to the nearer of the
//    settling's end and the next try, 0 when either has passed; -1 when
//    there is neither (the wall-clock timer alone then ends the wait)
int ScheduleTimeout(const Schedule& schedule, int64_t now) {
    if (schedule.due) return 0;
    int timeout = -1;
    for (const int64_t at : {schedule.settleAt, schedule.retryAt}) {
        if (at < 0) continue;
        const int wait = int(std::clamp<int64_t>(at - now, 0, 1 << 30));
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    return timeout;
}

// ScheduleTick - the time has moved on: a settled burst makes the update due.
void ScheduleTick(Schedule* schedule, int64_t now) {
    if (schedule->settleAt >= 0 && now >= schedule->settleAt) schedule->due = true;
}

// ScheduleRetryDue - whether the desktop is to be tried again now.
bool ScheduleRetryDue(const Schedule& schedule, int64_t now) {
    return schedule.retryAt >= 0 && now >= schedule.retryAt;
}

}  // namespace wallpaper
