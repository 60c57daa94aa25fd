// fake_bus.h - a private session bus for a test, and D-Bus services served
// from a thread of the test's own, for the replies a real desktop never
// gives (an error, no answer at all, a value out of range): a dconf
// writer, xfconf, Mutter's display configuration. Each fake is a name, an
// object path, its interface's introspection and one function that answers
// a call.
#ifndef TERRALUME_TESTS_LIB_FAKE_BUS_H
#define TERRALUME_TESTS_LIB_FAKE_BUS_H

#include <functional>
#include <string>

#include <gio/gio.h>

namespace fake {

// A dbus-daemon of the test's own, named in DBUS_SESSION_BUS_ADDRESS;
// false (why says so) when it cannot be started. Ended by StopPrivateBus.
bool StartPrivateBus(std::string* why);
void StopPrivateBus();

// What a fake answers to one call: a reply (a tuple, floating or not), or
// an error's name and message, or nothing ever (the call is held until the
// service stops).
struct Answer {
    GVariant* reply = nullptr;
    std::string errorName;
    std::string errorMessage;
    bool never = false;
};
using Handler = std::function<Answer(const std::string& method, GVariant* arguments)>;

// Serves the interface described by xml (one <interface> in a <node>) at
// path under the well-known name, on a connection of its own in a thread
// of its own; false when the name cannot be had. One service at a time.
bool StartService(const std::string& name, const std::string& path, const std::string& xml, Handler handler);
void StopService();
int ServiceCalls(const std::string& method);  // calls of that method so far

}  // namespace fake

#endif
