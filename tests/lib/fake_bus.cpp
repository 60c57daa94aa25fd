// fake_bus.cpp - the private bus and fake services of fake_bus.h.
#include "fake_bus.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fake {

namespace {

pid_t BusPid = -1;

std::thread Thread;
GMainContext* Context = nullptr;
GMainLoop* Loop = nullptr;
GDBusConnection* Connection = nullptr;
guint Registration = 0;
Handler Answering;
std::mutex CallsLock;
std::map<std::string, int> Calls;
std::vector<GDBusMethodInvocation*> Held;  // calls never answered

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* arguments,
            GDBusMethodInvocation* invocation, gpointer) {
    {
        std::lock_guard<std::mutex> hold(CallsLock);
        ++Calls[method];
    }
    Answer answer = Answering(method, arguments);
    if (answer.never) {
        Held.push_back(invocation);
        g_object_ref(invocation);
        return;
    }
    if (!answer.errorName.empty()) {
        g_dbus_method_invocation_return_dbus_error(invocation, answer.errorName.c_str(), answer.errorMessage.c_str());
        return;
    }
    g_dbus_method_invocation_return_value(invocation, answer.reply);
}

const GDBusInterfaceVTable VTable = {OnCall, nullptr, nullptr, {nullptr}};

}  // namespace

bool StartPrivateBus(std::string* why) {
    int out[2];
    if (pipe(out) != 0) {
        *why = "no pipe";
        return false;
    }
    BusPid = fork();
    if (BusPid == 0) {
        // Its end with the test's, however that ends; nothing of the
        // test's output held open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        close(out[0]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string address;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
    close(out[0]);
    if (BusPid < 0 || address.empty()) {
        *why = "dbus-daemon did not start";
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

void StopPrivateBus() {
    if (BusPid > 0) {
        kill(BusPid, SIGTERM);
        waitpid(BusPid, nullptr, 0);
    }
    BusPid = -1;
}

bool StartService(const std::string& name, const std::string& path, const std::string& xml, Handler handler) {
    Answering = std::move(handler);
    {
        std::lock_guard<std::mutex> hold(CallsLock);
        Calls.clear();
    }
    GError* failure = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), &failure);
    if (node == nullptr) {
        std::fprintf(stderr, "fake service: %s\n", failure->message);
        g_error_free(failure);
        return false;
    }
    Context = g_main_context_new();
    g_main_context_push_thread_default(Context);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    Connection = address ? g_dbus_connection_new_for_address_sync(
                               address,
                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                               nullptr, nullptr, nullptr)
                         : nullptr;
    g_free(address);
    bool ok = Connection != nullptr;
    if (ok) {
        Registration = g_dbus_connection_register_object(Connection, path.c_str(), node->interfaces[0], &VTable,
                                                         nullptr, nullptr, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            Connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        guint32 result = 0;
        if (owned) {
            g_variant_get(owned, "(u)", &result);
            g_variant_unref(owned);
        }
        ok = Registration != 0 && result == 1;  // the primary owner
    }
    g_main_context_pop_thread_default(Context);
    g_dbus_node_info_unref(node);
    if (!ok) {
        StopService();
        return false;
    }
    Loop = g_main_loop_new(Context, FALSE);
    Thread = std::thread([] {
        g_main_context_push_thread_default(Context);
        g_main_loop_run(Loop);
        g_main_context_pop_thread_default(Context);
    });
    return true;
}

void StopService() {
    if (Loop) {
        g_main_loop_quit(Loop);
        if (Thread.joinable()) Thread.join();
        g_main_loop_unref(Loop);
        Loop = nullptr;
    }
    for (GDBusMethodInvocation* call : Held) g_object_unref(call);
    Held.clear();
    if (Connection) {
        if (Registration) g_dbus_connection_unregister_object(Connection, Registration);
        g_dbus_connection_close_sync(Connection, nullptr, nullptr);
        g_object_unref(Connection);
    }
    Connection = nullptr;
    Registration = 0;
    if (Context) g_main_context_unref(Context);
    Context = nullptr;
}

int ServiceCalls(const std::string& method) {
    std::lock_guard<std::mutex> hold(CallsLock);
    const auto found = Calls.find(method);
    return found == Calls.end() ? 0 : found->second;
}

}  // namespace fake
