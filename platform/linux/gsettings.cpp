// gsettings.cpp - the desktops that keep their background in GSettings
// (GNOME, Cinnamon, MATE): a schema's string keys written through GSettings'
// dconf backend, committed, and read back before the update counts as set.
//
// dconf writes over the session bus. Without one GLib would print its own
// warnings and lose the change; so the bus is made sure of first, and what
// dconf says on GLib's log while writing becomes the error instead of a
// line of its own.
#include "platform/linux/session_bus.h"
#include "platform/linux/wallpaper.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace desktop {

namespace {

constexpr int CommitLimitMs = 10000;  // the longest wait for dconf to commit a write

// What dconf logs and the commit's state, shared with the threads dconf
// logs from and the one waiting for its commit.
std::mutex Lock;
std::condition_variable CommitEnded;
bool Writing = false;     // a write is under way: what dconf logs is taken
bool Committing = false;  // a commit's wait runs (it may outlive its write, see Commit)
std::string DconfSaid;    // the first thing dconf logged during it

// GLib's log writer for the process: while a write is under way, or a
// commit given up on still waits, dconf's warnings are kept for the error
// instead of printed; everything else goes the default way.
GLogWriterOutput TakeDconfLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    std::unique_lock<std::mutex> hold(Lock);
    if ((Writing || Committing) && (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
        const char* domain = nullptr;
        const char* message = nullptr;
        for (gsize i = 0; i < count; ++i) {
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
            if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
        }
        if (domain != nullptr && std::strcmp(domain, "dconf") == 0) {
            if (DconfSaid.empty() && message != nullptr) DconfSaid = message;
            CommitEnded.notify_all();  // a read-back may wait for these words
            return G_LOG_WRITER_HANDLED;
        }
    }
    hold.unlock();
    return g_log_writer_default(level, fields, count, data);
}

// Commit - g_settings_sync, waited for at most CommitLimitMs: true once
// dconf has answered for every change. dconf's own wait is 25 s for each
// change, which a writer that never answers would make a minute and more;
// the wait given up on goes on in its thread, and until it ends no other
// write starts (false at once, busy then set).
bool Commit(bool* busy) {
    std::unique_lock<std::mutex> hold(Lock);
    *busy = Committing;
    if (Committing) return false;
    Committing = true;
    std::thread([] {
        g_settings_sync();
        std::lock_guard<std::mutex> ended(Lock);
        Committing = false;
        CommitEnded.notify_all();
    }).detach();
    return CommitEnded.wait_for(hold, std::chrono::milliseconds(CommitLimitMs), [] { return !Committing; });
}

// The installed schema of that id, null when it is not installed (GSettings
// would abort the program for a missing one).
GSettingsSchema* Schema(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

}  // namespace

// GsettingsReachable - whether GSettings' changes can reach dconf.
//
// Returned (function value):
//    false with "no D-Bus session bus (GLib's reason): the desktop's
//    settings cannot be written" when there is no session bus
bool GsettingsReachable(std::string* error) {
    std::string why;
    if (SessionBus(&why) != nullptr) return true;
    *error = why + ": the desktop's settings cannot be written";
    return false;
}

// GsettingsWrite - string keys of a schema written and committed.
//
// Given:
//    schema    the schema's id (org.gnome.desktop.background)
//    keys      each key and its value; a key the installed schema does not
//              have is left out (an older desktop without it)
//    required  a schema that is not installed is an error; else nothing is
//              written and it is no error (the lock screen's, say)
//
// Returned (function value):
//              false, with why, when the schema is missing, a key is not
//              writable, dconf does not answer for the commit within
//              CommitLimitMs (or has not yet for the last), or after it a
//              key does not read back as written (dconf did not commit it:
//              what it logged is said)
//
// Notes:
//    1. The session bus is made first (GsettingsReachable): dconf shares the
//       process's connection, and without it does nothing but log.
bool GsettingsWrite(const char* schema, const std::vector<GsettingsKey>& keys, bool required,
                    std::string* error) {
    if (!GsettingsReachable(error)) return false;
    GSettingsSchema* found = Schema(schema);
    if (found == nullptr) {
        if (!required) return true;
        *error = std::string("the GSettings schema ") + schema + " is not installed";
        return false;
    }
    static bool writerSet = false;
    if (!writerSet) {
        g_log_set_writer_func(TakeDconfLog, nullptr, nullptr);
        writerSet = true;
    }
    {
        std::lock_guard<std::mutex> hold(Lock);
        DconfSaid.clear();
        Writing = true;
    }
    GSettings* settings = g_settings_new_full(found, nullptr, nullptr);
    bool ok = true;
    std::vector<const GsettingsKey*> written;
    for (const GsettingsKey& k : keys) {
        if (!g_settings_schema_has_key(found, k.key)) continue;
        if (!g_settings_set_string(settings, k.key, k.value.c_str())) {
            *error = std::string("the key ") + schema + " " + k.key + " is not writable";
            ok = false;
            break;
        }
        written.push_back(&k);
    }
    bool busy = false;
    if (!Commit(&busy)) {
        *error = busy ? std::string("dconf has not yet answered for the last change: ") + schema + " is not written"
                      : std::string("dconf did not answer within ") + std::to_string(CommitLimitMs / 1000) +
                            " s for " + schema;
        ok = false;
    }
    // Read back from a settings object of its own, after the commit: a
    // change dconf refused has gone by now.
    if (ok) {
        GSettings* again = g_settings_new_full(found, nullptr, nullptr);
        for (const GsettingsKey* k : written) {
            gchar* value = g_settings_get_string(again, k->key);
            const bool same = value != nullptr && k->value == value;
            g_free(value);
            if (!same) {
                // dconf reports a commit it could not make from its own
                // thread, and its warning may come a moment after the
                // commit's end: up to 5 s for its words.
                std::unique_lock<std::mutex> hold(Lock);
                CommitEnded.wait_for(hold, std::chrono::seconds(5), [] { return !DconfSaid.empty(); });
                *error = std::string("dconf did not keep ") + schema + " " + k->key +
                         (DconfSaid.empty() ? std::string() : " (" + DconfSaid + ")");
                ok = false;
                break;
            }
        }
        g_object_unref(again);
    }
    g_object_unref(settings);
    g_settings_schema_unref(found);
    std::lock_guard<std::mutex> hold(Lock);
    Writing = false;
    return ok;
}

// PictureOptions - the picture-options value for the pictures of an update.
//
// Returned (function value):
//    "spanned" for a picture over several monitors; for one monitor's
//    picture, of its own size already fitted, what shows it as drawn:
//    "stretched" for a stretched map, "scaled" for a contained one (the
//    picture keeps its shape should the desktop's size differ), "zoom" for
//    a covering one
std::string PictureOptions(const std::vector<Picture>& pictures, const Settings& settings) {
    if (pictures.empty()) return "stretched";
    const wallpaper::Target& target = pictures[0].target;
    if (target.monitors.size() > 1) return "spanned";
    const MapFit fit = settings.fit.value_or(wallpaper::FitForShape(target.width, target.height));
    return fit == MapFit::Contain ? "scaled" : fit == MapFit::Cover ? "zoom" : "stretched";
}

// FileUri - a path as a file: URI.
std::string FileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "file://" + path;
    g_free(uri);
    return text;
}

}  // namespace desktop
