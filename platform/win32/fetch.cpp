// fetch.cpp - one HTTP GET through WinHTTP (winhttp.dll, a part of Windows
// since XP SP1), for the cloud map.
//
// The few WinHTTP calls and constants used are declared here from their
// documented descriptions (the toolchain's import library links them).
// Redirects are not followed: the caller checks each target first. The
// whole-transfer limit and the caller's stop are kept by a watchdog thread
// that closes the request's handle, which ends a wait under way (Wine's
// WinHTTP does not end a stalled wait for an answer by its receive timeout).
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// WinHTTP, as documented.
using HINTERNET = void*;
using INTERNET_PORT = WORD;

struct URL_COMPONENTS {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    int nScheme;  // INTERNET_SCHEME: 1 http, 2 https
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

extern "C" {
__declspec(dllimport) HINTERNET WINAPI WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass,
                                                   DWORD flags);
__declspec(dllimport) HINTERNET WINAPI WinHttpConnect(HINTERNET session, LPCWSTR server, INTERNET_PORT port,
                                                      DWORD reserved);
__declspec(dllimport) HINTERNET WINAPI WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR object,
                                                          LPCWSTR version, LPCWSTR referrer, LPCWSTR* acceptTypes,
                                                          DWORD flags);
__declspec(dllimport) BOOL WINAPI WinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send,
                                                     int receive);
__declspec(dllimport) BOOL WINAPI WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);
__declspec(dllimport) BOOL WINAPI WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length,
                                                           DWORD modifiers);
__declspec(dllimport) BOOL WINAPI WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength,
                                                     LPVOID optional, DWORD optionalLength, DWORD totalLength,
                                                     DWORD_PTR context);
__declspec(dllimport) BOOL WINAPI WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
__declspec(dllimport) BOOL WINAPI WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name,
                                                      LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
__declspec(dllimport) BOOL WINAPI WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read);
__declspec(dllimport) BOOL WINAPI WinHttpCloseHandle(HINTERNET handle);
__declspec(dllimport) BOOL WINAPI WinHttpCrackUrl(LPCWSTR url, DWORD length, DWORD flags, URL_COMPONENTS* parts);
}

constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;
constexpr DWORD WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD WINHTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD WINHTTP_QUERY_LAST_MODIFIED = 11;
constexpr DWORD WINHTTP_QUERY_LOCATION = 33;
constexpr DWORD WINHTTP_QUERY_CUSTOM = 65535;
constexpr DWORD WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;
constexpr DWORD WINHTTP_OPTION_RECEIVE_TIMEOUT = 7;
constexpr DWORD WINHTTP_OPTION_DISABLE_FEATURE = 63;
constexpr DWORD WINHTTP_DISABLE_REDIRECTS = 0x00000002;
constexpr DWORD ERROR_WINHTTP_TIMEOUT = 12002;
constexpr DWORD ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_WINHTTP_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_WINHTTP_CONNECTION_ERROR = 12030;
constexpr DWORD ERROR_WINHTTP_SECURE_FAILURE = 12175;
constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
constexpr DWORD ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;

std::wstring Wide(const char* text) {
    if (text == nullptr) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    out.resize(size_t(n - 1));
    return out;
}

void Narrow(const wchar_t* text, char* out, size_t size) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out, int(size), nullptr, nullptr);
    if (n <= 0) out[0] = 0;
    out[size - 1] = 0;
}

// A header's value as text, into out (empty when absent).
void HeaderText(HINTERNET request, DWORD level, const wchar_t* name, char* out, size_t size) {
    wchar_t value[2048];
    DWORD length = sizeof value;
    out[0] = 0;
    if (::WinHttpQueryHeaders(request, level, name, value, &length, nullptr)) Narrow(value, out, size);
}

void Fail(plat::FetchReply* reply, plat::FetchOutcome outcome, const char* what, DWORD error) {
    reply->outcome = outcome;
    std::snprintf(reply->error, sizeof reply->error, "%s (WinHTTP error %lu)", what, static_cast<unsigned long>(error));
}

plat::FetchOutcome OutcomeOf(DWORD error) {
    switch (error) {
    case ERROR_WINHTTP_TIMEOUT: return plat::FetchOutcome::TimedOut;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return plat::FetchOutcome::NameNotFound;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR: return plat::FetchOutcome::NoNetwork;
    case ERROR_WINHTTP_SECURE_FAILURE: return plat::FetchOutcome::SecureFailed;
    default: return plat::FetchOutcome::Failed;
    }
}

}  // namespace

namespace plat {

// The transfer itself, on the thread that calls it.
static void FetchOnThisThread(const FetchRequest& request, FetchReply* reply) {
    *reply = FetchReply{};
    const ULONGLONG start = ::GetTickCount64();
    const ULONGLONG whole = ULONGLONG(request.wholeSeconds > 0 ? request.wholeSeconds : 1) * 1000;
    const std::wstring url = Wide(request.url);
    wchar_t host[256] = {}, path[4096] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 4096;
    parts.dwSchemeLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (url.empty() || !::WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || (parts.nScheme != 1 && parts.nScheme != 2)) {
        Fail(reply, FetchOutcome::Failed, "not an http(s) address", ::GetLastError());
        return;
    }
    // The path with its query, which WinHttpCrackUrl gives apart.
    std::wstring object = path;
    if (parts.lpszExtraInfo != nullptr && parts.dwExtraInfoLength > 0)
        object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty()) object = L"/";

    HINTERNET session = ::WinHttpOpen(Wide(request.userAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr,
                                      nullptr, 0);
    HINTERNET connect = session ? ::WinHttpConnect(session, host, parts.nPort, 0) : nullptr;
    HINTERNET call = connect ? ::WinHttpOpenRequest(connect, L"GET", object.c_str(), nullptr, nullptr, nullptr,
                                                    parts.nScheme == 2 ? WINHTTP_FLAG_SECURE : 0)
                             : nullptr;
    // The watchdog: at the deadline, or when stop says so, it closes the
    // request, and every wait on it ends with an error.
    std::mutex lock;
    std::condition_variable wake;
    bool done = false, closed = false;
    FetchOutcome why = FetchOutcome::TimedOut;
    std::thread watchdog;
    if (call != nullptr) {
        try {
            watchdog = std::thread([&] {
                std::unique_lock<std::mutex> hold(lock);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(whole);
                while (!done) {
                    if (std::chrono::steady_clock::now() >= deadline) break;
                    if (request.stop != nullptr && request.stop()) {
                        why = FetchOutcome::Stopped;
                        break;
                    }
                    wake.wait_for(hold, std::chrono::milliseconds(100));
                }
                if (!done) {
                    closed = true;
                    ::WinHttpCloseHandle(call);
                }
            });
        } catch (const std::system_error&) {
            // No watchdog: the receive timeouts alone keep the limit.
        }
    }
    auto finish = [&] {
        if (watchdog.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock);
                done = true;
            }
            wake.notify_all();
            watchdog.join();
        }
        if (closed) {
            // The watchdog ended the transfer: its reason stands.
            std::free(reply->body);
            *reply = FetchReply{};
            Fail(reply, why, why == FetchOutcome::Stopped ? "stopped" : "the whole transfer took too long",
                 ERROR_WINHTTP_TIMEOUT);
        } else if (call) {
            ::WinHttpCloseHandle(call);
        }
        if (connect) ::WinHttpCloseHandle(connect);
        if (session) ::WinHttpCloseHandle(session);
    };
    if (call == nullptr) {
        Fail(reply, OutcomeOf(::GetLastError()), "the transfer could not be started", ::GetLastError());
        finish();
        return;
    }
    const int connectMs = request.connectSeconds * 1000, wholeMs = int(whole);
    ::WinHttpSetTimeouts(call, connectMs, connectMs, wholeMs, wholeMs);
    DWORD feature = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(call, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
    std::wstring headers;
    if (request.ifNoneMatch != nullptr && *request.ifNoneMatch)
        headers += L"If-None-Match: " + Wide(request.ifNoneMatch) + L"\r\n";
    if (request.ifModifiedSince != nullptr && *request.ifModifiedSince)
        headers += L"If-Modified-Since: " + Wide(request.ifModifiedSince) + L"\r\n";
    if (!headers.empty()) ::WinHttpAddRequestHeaders(call, headers.c_str(), DWORD(-1), WINHTTP_ADDREQ_FLAG_ADD);
    if (!::WinHttpSendRequest(call, nullptr, 0, nullptr, 0, 0, 0) || !::WinHttpReceiveResponse(call, nullptr)) {
        const DWORD error = ::GetLastError();
        Fail(reply, OutcomeOf(error), error == ERROR_WINHTTP_TIMEOUT ? "timed out" : "no answer", error);
        finish();
        return;
    }
    DWORD status = 0, length = sizeof status;
    ::WinHttpQueryHeaders(call, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &length,
                          nullptr);
    reply->status = int(status);
    HeaderText(call, WINHTTP_QUERY_CUSTOM, L"ETag", reply->etag, sizeof reply->etag);
    HeaderText(call, WINHTTP_QUERY_LAST_MODIFIED, nullptr, reply->lastModified, sizeof reply->lastModified);
    HeaderText(call, WINHTTP_QUERY_LOCATION, nullptr, reply->location, sizeof reply->location);
    // A relative Location is taken against the address asked for.
    if (reply->location[0] == '/' && reply->location[1] != '/') {
        const std::string base = std::string(parts.nScheme == 2 ? "https://" : "http://");
        char name[256];
        Narrow(host, name, sizeof name);
        char full[sizeof reply->location];
        std::snprintf(full, sizeof full, "%s%s:%u%s", base.c_str(), name, unsigned(parts.nPort), reply->location);
        std::memcpy(reply->location, full, sizeof full);
    }

    size_t capacity = 0;
    for (;;) {
        if (request.stop != nullptr && request.stop()) {
            Fail(reply, FetchOutcome::Stopped, "stopped", 0);
            break;
        }
        const ULONGLONG used = ::GetTickCount64() - start;
        if (used >= whole) {
            Fail(reply, FetchOutcome::TimedOut, "the whole transfer took too long", ERROR_WINHTTP_TIMEOUT);
            break;
        }
        DWORD left = DWORD(whole - used);
        ::WinHttpSetOption(call, WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
        if (reply->bodySize + 65536 > capacity) {
            size_t grown = capacity ? capacity * 2 : 262144;
            if (grown > request.maxBytes + 65536) grown = request.maxBytes + 65536;
            auto* more = static_cast<uint8_t*>(std::realloc(reply->body, grown));
            if (more == nullptr) {
                Fail(reply, FetchOutcome::Failed, "out of memory", 0);
                break;
            }
            reply->body = more;
            capacity = grown;
        }
        DWORD got = 0;
        if (!::WinHttpReadData(call, reply->body + reply->bodySize, 65536, &got)) {
            const DWORD error = ::GetLastError();
            Fail(reply, OutcomeOf(error), error == ERROR_WINHTTP_TIMEOUT ? "timed out" : "the answer broke off", error);
            break;
        }
        if (got == 0) {
            reply->outcome = FetchOutcome::Answered;
            break;
        }
        reply->bodySize += got;
        if (reply->bodySize > request.maxBytes) {
            Fail(reply, FetchOutcome::TooLarge, "the body is too large", 0);
            break;
        }
    }
    finish();
    if (reply->outcome != FetchOutcome::Answered) {
        std::free(reply->body);
        reply->body = nullptr;
        reply->bodySize = 0;
    }
}

// A transfer on a thread of its own, which the caller waits for no longer
// than the whole limit (and its stop): where a stalled wait cannot be ended
// (Wine), the thread is left to end on its own and its answer is dropped.
struct FetchJob {
    std::string url, agent, ifNoneMatch, ifModifiedSince;
    FetchRequest request;
    FetchReply reply;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false, abandoned = false;
};

static void RunFetchJob(FetchJob* job) {
    FetchOnThisThread(job->request, &job->reply);
    bool last;
    {
        std::lock_guard<std::mutex> hold(job->lock);
        job->done = true;
        last = job->abandoned;
    }
    job->ended.notify_all();
    if (last) {
        std::free(job->reply.body);
        delete job;
    }
}

void FetchUrl(const FetchRequest& request, FetchReply* reply) {
    *reply = FetchReply{};
    auto* job = new FetchJob;
    job->url = request.url ? request.url : "";
    job->agent = request.userAgent ? request.userAgent : "";
    job->ifNoneMatch = request.ifNoneMatch ? request.ifNoneMatch : "";
    job->ifModifiedSince = request.ifModifiedSince ? request.ifModifiedSince : "";
    job->request = request;
    job->request.url = job->url.c_str();
    job->request.userAgent = job->agent.c_str();
    job->request.ifNoneMatch = job->ifNoneMatch.c_str();
    job->request.ifModifiedSince = job->ifModifiedSince.c_str();
    job->request.stop = nullptr;  // asked here, by the caller's thread
    try {
        std::thread(RunFetchJob, job).detach();
    } catch (const std::system_error&) {
        job->request.stop = request.stop;
        FetchOnThisThread(job->request, reply);
        delete job;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(request.wholeSeconds > 0 ? request.wholeSeconds : 1) +
                          std::chrono::seconds(2);  // the thread's own limit comes first where it works
    std::unique_lock<std::mutex> hold(job->lock);
    FetchOutcome why = FetchOutcome::TimedOut;
    while (!job->done) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (request.stop != nullptr && request.stop()) {
            why = FetchOutcome::Stopped;
            break;
        }
        job->ended.wait_for(hold, std::chrono::milliseconds(100));
    }
    if (job->done) {
        *reply = job->reply;
        hold.unlock();
        delete job;
        return;
    }
    job->abandoned = true;  // the thread frees it when it ends
    hold.unlock();
    Fail(reply, why, why == FetchOutcome::Stopped ? "stopped" : "the whole transfer took too long",
         ERROR_WINHTTP_TIMEOUT);
}

}  // namespace plat
