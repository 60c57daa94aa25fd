// fetch.cpp - one HTTP GET through libcurl, for the cloud map.
//
// Redirects are not followed here: the caller checks each target before it
// asks for it. The body is kept in memory up to the request's limit; a
// longer one ends the transfer at once. Only http and https are spoken.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <curl/curl.h>

namespace {

struct Transfer {
    const plat::FetchRequest* request;
    plat::FetchReply* reply;
    size_t capacity = 0;
    bool tooLarge = false;
    bool outOfMemory = false;
};

void CopyText(char* out, size_t size, const char* text, size_t length) {
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = 0;
}

size_t OnBody(char* data, size_t one, size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    const size_t n = one * count;
    plat::FetchReply* r = t->reply;
    if (r->bodySize + n > t->request->maxBytes) {
        t->tooLarge = true;
        return 0;  // ends the transfer
    }
    if (r->bodySize + n > t->capacity) {
        size_t capacity = t->capacity < 65536 ? 65536 : t->capacity * 2;
        while (capacity < r->bodySize + n) capacity *= 2;
        if (capacity > t->request->maxBytes) capacity = t->request->maxBytes;
        auto* grown = static_cast<uint8_t*>(std::realloc(r->body, capacity));
        if (grown == nullptr) {
            t->outOfMemory = true;
            return 0;
        }
        r->body = grown;
        t->capacity = capacity;
    }
    std::memcpy(r->body + r->bodySize, data, n);
    r->bodySize += n;
    return n;
}

// A header line: the validators, taken as they stand (without the line's
// end); a redirect's target comes from libcurl.
size_t OnHeader(char* data, size_t one, size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    const size_t n = one * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        const std::string value = line.substr(start);
        if (name == "etag") CopyText(t->reply->etag, sizeof t->reply->etag, value.data(), value.size());
        if (name == "last-modified")
            CopyText(t->reply->lastModified, sizeof t->reply->lastModified, value.data(), value.size());
    } else if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a 100 Continue, say): its headers alone count.
        t->reply->etag[0] = 0;
        t->reply->lastModified[0] = 0;
    }
    return n;
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(context);
    return t->request->stop != nullptr && t->request->stop() ? 1 : 0;
}

std::once_flag GlobalInit;

}  // namespace

namespace plat {

void FetchUrl(const FetchRequest& request, FetchReply* reply) {
    *reply = FetchReply{};
    std::call_once(GlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        reply->outcome = FetchOutcome::Failed;
        std::snprintf(reply->error, sizeof reply->error, "the transfer could not be started");
        return;
    }
    Transfer t{&request, reply};
    char errors[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    if (request.ifNoneMatch != nullptr && *request.ifNoneMatch)
        headers = curl_slist_append(headers, (std::string("If-None-Match: ") + request.ifNoneMatch).c_str());
    if (request.ifModifiedSince != nullptr && *request.ifModifiedSince)
        headers = curl_slist_append(headers, (std::string("If-Modified-Since: ") + request.ifModifiedSince).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(request.wholeSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for name lookups
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    reply->status = int(status);
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        CopyText(reply->location, sizeof reply->location, location, std::strlen(location));
    const char* said = errors[0] ? errors : curl_easy_strerror(code);
    switch (code) {
    case CURLE_OK: reply->outcome = FetchOutcome::Answered; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: reply->outcome = FetchOutcome::NameNotFound; break;
    case CURLE_COULDNT_CONNECT: reply->outcome = FetchOutcome::NoNetwork; break;
    case CURLE_OPERATION_TIMEDOUT: reply->outcome = FetchOutcome::TimedOut; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: reply->outcome = FetchOutcome::SecureFailed; break;
    case CURLE_FILESIZE_EXCEEDED: reply->outcome = FetchOutcome::TooLarge; break;
    case CURLE_ABORTED_BY_CALLBACK: reply->outcome = FetchOutcome::Stopped; break;
    default: reply->outcome = FetchOutcome::Failed; break;
    }
    if (t.tooLarge) reply->outcome = FetchOutcome::TooLarge;
    if (reply->outcome != FetchOutcome::Answered) {
        if (t.outOfMemory) said = "out of memory";
        CopyText(reply->error, sizeof reply->error, said, std::strlen(said));
        std::free(reply->body);
        reply->body = nullptr;
        reply->bodySize = 0;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

}  // namespace plat
