// faults.cpp - the one record of what a wallpaper has said went wrong: each
// kind of fault of a step (drawing, writing, setting, reaching the desktop)
// is said once, and again only after that step has worked. A service that
// fails every five minutes for a day says so once.
#include "wallpaper/wallpaper.h"

#include <set>

namespace wallpaper {

namespace {

std::set<std::string> Said;  // "step:kind"

}  // namespace

// FaultIsNew - whether a fault is to be said.
//
// Given:
//    step  the step that failed ("draw", "write", "set", "monitors"...)
//    kind  what went wrong in it, less what changes at every update (the
//          files' names)
//
// Returned (function value):
//          true the first time since the step last worked: the fault is
//          then recorded as said
bool FaultIsNew(const std::string& step, const std::string& kind) {
    return Said.insert(step + ":" + kind).second;
}

// FaultsCleared - the step has worked: its faults may be said again.
void FaultsCleared(const std::string& step) {
    const std::string prefix = step + ":";
    for (auto at = Said.lower_bound(prefix); at != Said.end() && at->compare(0, prefix.size(), prefix) == 0;) {
        at = Said.erase(at);
    }
}

// ForgetFaults - tests only: nothing said yet.
void ForgetFaults() { Said.clear(); }

}  // namespace wallpaper
