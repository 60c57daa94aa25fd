// clouds.cpp - the Linux home of the live cloud map: its cache in
// $XDG_CACHE_HOME/terralume (written as every file is), `terralume clouds
// --update` and `--status`, the map for render, and the saver's fetch on a
// thread of its own that never holds the saver up.
#include "platform/linux/clouds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>
#include <thread>

#include "display/display.h"
#include "platform/portable/portable.h"

namespace hosts {

namespace {

std::string UserAgentText() { return std::string("Terralume/") + TERRALUME_VERSION + " (Linux; live cloud map)"; }

const std::string& UserAgent() {
    static const std::string text = UserAgentText();
    return text;
}

bool CacheFolder(std::string* folder, std::string* why) {
    const std::string base = portable::UserFolder("XDG_CACHE_HOME", ".cache");
    if (base.empty()) {
        *why = "there is no home folder for the cache";
        return false;
    }
    *folder = base + "/terralume";
    if (!portable::MakeFolders(*folder)) {
        *why = *folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, size_t limit, std::string* bytes, std::string* why) {
    bytes->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *why = path + ": not a regular file";
        return false;
    }
    if (size_t(info.st_size) > limit) {
        close(fd);
        *why = path + ": larger than " + std::to_string(limit >> 20) + " MB";
        return false;
    }
    bytes->resize(size_t(info.st_size));
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = read(fd, &(*bytes)[got], bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    bytes->resize(got);
    return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string* why) {
    portable::OutputFile file;
    if (!portable::OpenOutputFile(path.c_str(), &file, why)) return false;
    if (!portable::WriteOutputFile(&file, data, size)) {
        *why = path + ": " + std::strerror(file.error ? file.error : EIO);
        portable::DiscardOutputFile(&file);
        return false;
    }
    return portable::CommitOutputFile(&file, why);
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec);
}

uint32_t Random() {
    std::random_device device;
    return uint32_t(device()) & 0x7FFFFFFFu;
}

void Say(const std::string& line) { std::fprintf(stderr, "terralume: clouds: %s\n", line.c_str()); }

std::atomic<bool> Stopping{false};
std::atomic<int> Running{0};  // fetch threads under way
bool StopAsked() { return Stopping.load(); }

// The saver's cloud map on a thread of its own: the cached one decoded
// while the Earth's pictures are (the first frame waits for it), then, when
// one is due, a new one fetched, which the drawing takes at a later relayout.
void FetchInBackground(std::string source, bool fetch) {
    struct Count {
        ~Count() { --Running; }
    } count;
    std::string why;
    CloudMap cached;
    if (clouds::LoadCachedClouds(LinuxCloudsHome(), &cached, &why)) {
        OfferCloudMap(&cached);
    } else {
        CloudMapNotComing();
    }
    if (!fetch || Stopping) return;
    CloudMap map;
    std::string what;
    const clouds::FetchResult result =
        clouds::FetchClouds(LinuxCloudsHome(), source, false, clouds::Limits{}, StopAsked, &map, &what);
    if (result == clouds::FetchResult::Fetched) {
        OfferCloudMap(&map);
    } else {
        FreeCloudMap(&map);
        if (result == clouds::FetchResult::Failed && !Stopping) Say(what);
    }
}

}  // namespace

const clouds::CloudsHome& LinuxCloudsHome() {
    static const clouds::CloudsHome home{CacheFolder, ReadFile,      WriteFile, RemoveFile, Now, Random,
                                         Say,         '/',           UserAgent().c_str()};
    return home;
}

std::string CloudsSource(const options::CommandLine& line, int largestMapWidth) {
    if (!line.cloudsSource.empty()) return line.cloudsSource;
    char configured[2048];
    CloudsSourceFromSetting(configured, sizeof configured);
    return clouds::SourceFor(configured, largestMapWidth);
}

bool LoadCloudFile(const std::string& path, std::string* error) {
    std::string bytes, why;
    if (!ReadFile(path, MaxCloudMapBytes, &bytes, &why)) {
        *error = "the cloud map " + why;
        return false;
    }
    CloudMap map;
    const CloudMapFault fault = DecodeCloudMap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &map);
    if (fault != CloudMapFault::None) {
        *error = "the cloud map " + path + " " + CloudMapFaultText(fault);
        return false;
    }
    struct stat info {};
    map.time = stat(path.c_str(), &info) == 0 ? int64_t(info.st_mtime) : Now();
    map.source = path;
    OfferCloudMap(&map);
    return true;
}

bool LoadCachedCloudMap(std::string* why) {
    CloudMap map;
    if (!clouds::LoadCachedClouds(LinuxCloudsHome(), &map, why)) return false;
    OfferCloudMap(&map);
    return true;
}

void StartSaverClouds(const std::string& source) {
    clouds::Record record;
    clouds::ReadRecord(LinuxCloudsHome(), &record);
    const bool due = !(record.tried > 0 && Now() < clouds::NextFetchSeconds(record));
    ExpectCloudMap();
    try {
        ++Running;
        std::thread(FetchInBackground, source, due).detach();
    } catch (const std::system_error&) {
        --Running;
        CloudMapNotComing();
        // No thread: the saver draws with the map it has.
    }
}

void StopCloudFetch() { Stopping = true; }

bool CloudFetchRunning() { return Running.load() > 0; }

// RunClouds - `terralume clouds --update` or `--status`.
int RunClouds(const options::CommandLine& line) {
    const clouds::CloudsHome& home = LinuxCloudsHome();
    if (line.cloudsStatus) {
        std::fputs(clouds::StatusText(home).c_str(), stdout);
        return 0;
    }
    // The size of the default source's map: the one last fetched, else the
    // one for maps up to 2048 pixels wide.
    std::string source;
    if (line.cloudsSource.empty()) {
        clouds::Record record;
        clouds::ReadRecord(home, &record);
        char configured[2048];
        CloudsSourceFromSetting(configured, sizeof configured);
        const bool defaultLast = record.source == clouds::DefaultSource(4096) || record.source == clouds::DefaultSource(2048);
        source = configured[0] == 0 && defaultLast ? record.source : CloudsSource(line, 2048);
    } else {
        source = line.cloudsSource;
    }
    std::string what;
    const clouds::FetchResult result = clouds::FetchClouds(home, source, true, clouds::Limits{}, nullptr, nullptr, &what);
    if (result == clouds::FetchResult::Failed) {
        Say(what + "; the last good map stays");
        return 1;
    }
    std::printf("terralume: clouds: %s\n", what.c_str());
    return 0;
}

}  // namespace hosts
