// fake_sway.h - a sway IPC socket served from a thread of the test, for the
// replies a real sway never gives: a field of the wrong type, a number out
// of range, a reply sent a byte at a time.
#ifndef TERRALUME_TESTS_LIB_FAKE_SWAY_H
#define TERRALUME_TESTS_LIB_FAKE_SWAY_H

#include <cstdint>
#include <string>

namespace fake {

struct SwayReplies {
    std::string outputs = "[]";                     // get_outputs' payload
    std::string command = "[{\"success\":true}]";   // run_command's payload
    int trickleMs = 0;                              // >0: get_outputs' reply a byte at a time, this far apart
};

// Serves path (a Unix socket made anew) until FakeSwayStop: every
// connection's subscribe is accepted, get_outputs and run_command answered
// as replies say. The commands received are kept.
bool FakeSwayStart(const std::string& path, const SwayReplies& replies);
void FakeSwayStop();
std::string FakeSwayCommands();  // the run_command payloads, one a line

}  // namespace fake

#endif
