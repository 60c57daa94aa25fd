// session_bus.h - the session bus through GDBus, for the files of the
// wallpaper that speak to a desktop over it (Mutter, KDE Plasma, xfconf,
// GSettings' dconf).
#ifndef TERRALUME_PLATFORM_LINUX_SESSION_BUS_H
#define TERRALUME_PLATFORM_LINUX_SESSION_BUS_H

#include <string>

#include <gio/gio.h>

namespace desktop {

// The session bus, connected again when it was lost; null when there is
// none (error says why, in a line of its own).
GDBusConnection* SessionBus(std::string* error);

// A method call's reply (the caller unrefs it), null with the error's text;
// arguments are consumed either way.
GVariant* CallMethod(const char* service, const char* path, const char* interface, const char* method,
                     GVariant* arguments, const char* replyType, std::string* error);

// Marks the monitors changed, from a signal the main context dispatched.
void NoteMonitorsChanged();

}  // namespace desktop

#endif
