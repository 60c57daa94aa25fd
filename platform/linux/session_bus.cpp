// session_bus.cpp - the session bus of the desktops that speak D-Bus, through
// GDBus: one connection, made again when it was lost; method calls with a
// timeout; and GLib's default main context, where the bus's signals (Mutter's
// MonitorsChanged) arrive, waited on by the wallpaper's own poll().
#include "platform/linux/session_bus.h"
#include "platform/linux/wallpaper.h"

namespace desktop {

namespace {

constexpr int CallTimeoutMs = 10000;

GDBusConnection* Bus = nullptr;
bool MonitorsChangedSeen = false;

// The main context's state between BusPollFds and BusDispatch.
std::vector<GPollFD> ContextFds;
gint ContextPriority = 0;
bool ContextPrepared = false;

// The descriptors of GLib's default main context, added to fds; timeoutMs
// shortened to the context's.
void BusPollFds(std::vector<pollfd>* fds, int* timeoutMs) {
    ContextPrepared = false;
    if (Bus == nullptr) return;
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return;
    g_main_context_prepare(context, &ContextPriority);
    int timeout = -1;
    ContextFds.resize(8);
    for (;;) {
        const int needed = g_main_context_query(context, ContextPriority, &timeout, ContextFds.data(),
                                                int(ContextFds.size()));
        if (needed <= int(ContextFds.size())) {
            ContextFds.resize(size_t(needed));
            break;
        }
        ContextFds.resize(size_t(needed));
    }
    for (const GPollFD& f : ContextFds) fds->push_back({f.fd, short(f.events), 0});
    if (timeout >= 0 && (*timeoutMs < 0 || timeout < *timeoutMs)) *timeoutMs = timeout;
    ContextPrepared = true;
}

// Runs what arrived for the main context; fds are the entries BusPollFds
// added, with poll()'s results. True when a signal said the monitors changed.
bool BusDispatch(const pollfd* fds, size_t count, bool* lost) {
    *lost = false;
    if (!ContextPrepared) return false;
    GMainContext* context = g_main_context_default();
    for (size_t i = 0; i < ContextFds.size() && i < count; ++i) ContextFds[i].revents = gushort(fds[i].revents);
    if (g_main_context_check(context, ContextPriority, ContextFds.data(), int(ContextFds.size()))) {
        g_main_context_dispatch(context);
    }
    g_main_context_release(context);
    ContextPrepared = false;
    const bool changed = MonitorsChangedSeen;
    MonitorsChangedSeen = false;
    return changed;
}

}  // namespace

// SessionBus - the session bus.
//
// Returned (function value):
//    the connection, made when there is none or the last one closed; null
//    when there is no session bus, error then saying so with GLib's reason
//
// Notes:
//    1. A bus that goes away is the end of the session, not a reason to exit
//       from inside GLib: the connection does not exit on close.
GDBusConnection* SessionBus(std::string* error) {
    if (Bus && g_dbus_connection_is_closed(Bus)) {
        g_object_unref(Bus);
        Bus = nullptr;
    }
    if (Bus == nullptr) {
        GError* failure = nullptr;
        Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
        if (Bus == nullptr) {
            *error = std::string("no D-Bus session bus (") + (failure ? failure->message : "no reason given") + ")";
            if (failure) g_error_free(failure);
            return nullptr;
        }
        g_dbus_connection_set_exit_on_close(Bus, FALSE);
    }
    return Bus;
}

bool SessionBusReachable(std::string* error) { return SessionBus(error) != nullptr; }

// CallMethod - a method call on the session bus and its reply.
//
// Given:
//    service, path, interface, method  whom to ask
//    arguments                         a floating tuple, or null
//    replyType                         the reply's type, or null for any
//
// Returned (function value):
//    the reply, which the caller unrefs; null with error "SERVICE METHOD:
//    what the bus said" (no service is started for the call; it waits at
//    most ten seconds)
GVariant* CallMethod(const char* service, const char* path, const char* interface, const char* method,
                     GVariant* arguments, const char* replyType, std::string* error) {
    GDBusConnection* bus = SessionBus(error);
    if (bus == nullptr) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, service, path, interface, method, arguments,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, CallTimeoutMs, nullptr, &failure);
    if (reply == nullptr) {
        *error = std::string(service) + " " + method + ": " + (failure ? failure->message : "no reply");
        if (failure) g_error_free(failure);
    }
    return reply;
}

void NoteMonitorsChanged() { MonitorsChangedSeen = true; }

Events BusEvents() { return Events{BusPollFds, BusDispatch}; }

}  // namespace desktop
