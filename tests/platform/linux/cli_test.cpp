// cli_test.cpp - the terralume program from the outside: its command line,
// `info`, `render` and the run without a display, each run as a process.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult {
    int status;          // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// The address space a program run by RunProgram may have, KB; 0: no limit.
// With a limit the program also runs on one processor: its worker threads
// (one a processor) each hold address space of their own, so the limit
// means the same on any machine.
long AddressSpaceLimitKb = 0;

// Runs terralume with args. env entries "NAME=VALUE" are set, "NAME" unset;
// fileSizeLimit > 0 caps what the process may write to one file; stdoutPath,
// when given, is opened for standard output instead of capturing it;
// program, when given, is run instead of terralume (a link to it, say); a
// process still running after timeoutSeconds (> 0) ends on SIGALRM.
RunResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              long fileSizeLimit = 0, const char* stdoutPath = nullptr,
              const char* program = TERRALUME_PROGRAM, unsigned timeoutSeconds = 0) {
    char outName[] = "/tmp/terralume_cli_out.XXXXXX";
    char errName[] = "/tmp/terralume_cli_err.XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    unlink(outName);
    unlink(errName);
    const pid_t child = fork();
    if (child == 0) {
        const int out = stdoutPath ? open(stdoutPath, O_WRONLY) : outFd;
        dup2(out, 1);
        dup2(errFd, 2);
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            if (eq == std::string::npos) {
                unsetenv(e.c_str());
            } else {
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        if (fileSizeLimit > 0) {
            // The write fails with EFBIG instead of a signal.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (AddressSpaceLimitKb > 0) {
            rlimit limit = {static_cast<rlim_t>(AddressSpaceLimitKb) * 1024, static_cast<rlim_t>(AddressSpaceLimitKb) * 1024};
            setrlimit(RLIMIT_AS, &limit);
            cpu_set_t mine;
            if (sched_getaffinity(0, sizeof mine, &mine) == 0) {
                for (int k = 0; k < CPU_SETSIZE; k++) {
                    if (!CPU_ISSET(k, &mine)) continue;
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(k, &one);
                    sched_setaffinity(0, sizeof one, &one);
                    break;
                }
            }
        }
        if (timeoutSeconds > 0) alarm(timeoutSeconds);  // kept across execv
        std::vector<char*> argv;
        std::string path = program;
        argv.push_back(path.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    lseek(outFd, 0, SEEK_SET);
    lseek(errFd, 0, SEEK_SET);
    result.out = ReadAll(outFd);
    result.err = ReadAll(errFd);
    close(outFd);
    close(errFd);
    return result;
}

int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// A folder of the test's own, removed at the end.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/terralume_cli.XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
                    names.push_back(entry->d_name);
            }
            closedir(dir);
        }
        return names;
    }
};

// Width and height from a PNG's header; false when it is not a PNG.
bool PngSize(const std::string& path, int* width, int* height) {
    std::ifstream file(path, std::ios::binary);
    std::string head((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) |
               static_cast<unsigned char>(head[at + 3]);
    };
    *width = static_cast<int>(be32(16));
    *height = static_cast<int>(be32(20));
    return true;
}

// The pixels of a PNG as RGB bytes; false when it cannot be read.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

// The pixels of a JPEG as RGB bytes, decoded by libjpeg-turbo; false when it
// cannot be read or libjpeg warns (corrupt data, a restart marker out of
// place).
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->back, 1); }
void JpegWarning(j_common_ptr info, int level) {
    if (level < 0) JpegFail(info);
}
bool DecodeJpegBytes(const std::string& bytes, std::vector<uint8_t>* rgb, int* width, int* height) {
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegFail;
    failure.manager.emit_message = JpegWarning;
    jpeg_create_decompress(&info);
    if (setjmp(failure.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    rgb->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb->data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(*width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The config and cache folders of the user are never touched.
const std::vector<std::string> Isolated = {"XDG_CONFIG_HOME=/nonexistent/config",
                                           "XDG_CACHE_HOME=/nonexistent/cache", "TZ=UTC"};

std::vector<std::string> With(std::vector<std::string> env, const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// ---------------------------------------------------------------------------

struct BadLine {
    std::vector<std::string> args;
    const char* says;  // a part of the one line on stderr
};

TEST(CommandLine, EachBadLineSaysWhatIsWrongInOneLineAndExits2) {
    const BadLine cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-bogus"}, "unknown option -bogus"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"info", "--time"}, "--time needs a value"},
        {{"info", "--time", "2006-06-21 12:00:00"}, "is not a time"},
        {{"info", "--time", "2006-06-21T12:00:00"}, "is not a time"},
        {{"info", "--time", "2006-02-29T12:00:00Z"}, "is not a time"},
        {{"info", "--time", "2006-06-21T24:00:00Z"}, "is not a time"},
        {{"info", "--time", "1500-06-21T12:00:00Z"}, "is not a time"},
        // Offsets: in range, and the moment in the years allowed in UTC.
        {{"info", "--time", "2006-06-21T12:00:00+24:00"}, "is not a time"},
        {{"info", "--time", "2006-06-21T12:00:00+02:60"}, "is not a time"},
        {{"info", "--time", "2006-06-21T12:00:00+2"}, "is not a time"},
        {{"info", "--time", "2006-06-21T12:00:00+02:00Z"}, "is not a time"},
        {{"info", "--time", "1583-01-01T00:30:00+01:00"}, "is not a time"},
        {{"info", "--time", "9999-12-31T23:00:00-05:00"}, "is not a time"},
        {{"info", "--time", "NOW"}, "is not a time"},
        // Second 60 only where UTC inserts a leap second, and then said so.
        {{"info", "--time", "2016-12-31T12:00:60Z"}, "is no leap second"},
        {{"info", "--time", "2016-12-30T23:59:60Z"}, "is no leap second"},
        {{"info", "--time", "2016-12-31T23:59:60+01:00"}, "is no leap second"},
        {{"info", "--time", "2016-12-31T23:59:61Z"}, "is not a time"},
        {{"info", "--json=yes"}, "--json takes no value"},
        {{"info", "--size", "10x10"}, "--size is not an option of info"},
        {{"info", "extra"}, "unexpected argument 'extra'"},
        {{"render"}, "render needs -o FILE.png"},
        // The picture's format is its name's.
        {{"render", "-o", "x.gif"}, "x.gif: the name must end in .png (a PNG), .jpg or .jpeg (a JPEG)"},
        {{"render", "-o", "picture"}, "the name must end in .png"},
        {{"render", "-o", "x.png.part"}, "the name must end in .png"},
        {{"render", "--style", "fancy", "-o", "x.png"}, "--style: 'fancy' is not a style: classic or realistic"},
        {{"render", "--style", "Realistic", "-o", "x.png"}, "is not a style"},
        {{"--style"}, "--style needs a value"},
        {{"--twilight-lines=yes"}, "--twilight-lines takes no value"},
        // The central meridian: -180 to 180, a plain decimal number.
        {{"render", "--centre", "180.001", "-o", "x.png"}, "--centre: '180.001' is not a longitude from -180 to 180"},
        {{"render", "--center", "-181", "-o", "x.png"}, "--center: '-181' is not a longitude"},
        {{"render", "--centre", "east", "-o", "x.png"}, "is not a longitude"},
        {{"render", "--centre", "1e2", "-o", "x.png"}, "is not a longitude"},
        {{"render", "--centre", "", "-o", "x.png"}, "is not a longitude"},
        {{"render", "--centre", "nan", "-o", "x.png"}, "is not a longitude"},
        {{"--centre", "10"}, "--centre is not an option of the saver"},
        {{"render", "-o"}, "-o needs a value"},
        {{"render", "--size", "0x10", "-o", "x.png"}, "is not a size"},
        {{"render", "--size", "-5x10", "-o", "x.png"}, "is not a size"},
        {{"render", "--size", "16385x10", "-o", "x.png"}, "is not a size"},
        {{"render", "--size", "10", "-o", "x.png"}, "is not a size"},
        {{"render", "--colours", "8", "-o", "x.png"}, "is not a colour class"},
        {{"render", "--seed", "-1", "-o", "x.png"}, "is not a seed"},
        {{"render", "--json", "-o", "x.png"}, "--json is not an option of render"},
        {{"--window-id"}, "--window-id needs a value"},
        {{"--window-id", "0xZZ"}, "is not a window id"},
        {{"--window-id", "0"}, "is not a window id"},
        {{"--time", "2006-06-21T12:00:00Z"}, "--time is not an option of the saver"},
        // "--" ends the options; nothing may follow.
        {{"--", "--root"}, "unexpected argument '--root'"},
        {{"render", "-o", "x.png", "--", "x.png"}, "unexpected argument 'x.png'"},
        {{"render", "--", "-o", "x.png"}, "unexpected argument '-o'"},
        {{"--add-to-xscreensaver", "--root"}, "--add-to-xscreensaver takes no other option"},
        {{"info", "--add-to-xscreensaver"}, "is not an option of info"},
        // A control character in an argument is shown as '?': still one line.
        {{"info", "--time", "2006-06-21\nT12:00:00Z"}, "'2006-06-21?T12:00:00Z' is not a time"},
        {{"--bo\ngus"}, "unknown option --bo?gus"},
        {{"stray\r\nline"}, "unexpected argument 'stray??line'"},
        // The cloud map: its source https:// (http:// to this computer alone),
        // its command's one action.
        {{"--clouds-source", "http://example.com/clouds.jpg"}, "is not an address to fetch: only https://"},
        {{"wallpaper", "--clouds-source", "ftp://example.com/c.jpg"}, "is not an address to fetch"},
        {{"clouds"}, "clouds needs --update or --status"},
        {{"clouds", "--update", "--status"}, "--status cannot go with --update"},
        {{"clouds", "--update", "--moon"}, "--moon is not an option of clouds"},
        {{"render", "--clouds=", "-o", "x.png"}, "--clouds needs a file name"},
        {{"info", "--clouds"}, "--clouds is not an option of info"},
    };
    for (const BadLine& bad : cases) {
        const RunResult r = RunProgram(bad.args, Isolated);
        std::string shown;
        for (const std::string& a : bad.args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(CountLines(r.err), 1) << shown << r.err;
        EXPECT_NE(r.err.find(bad.says), std::string::npos) << shown << r.err;
        EXPECT_EQ(r.err.rfind("terralume: ", 0), 0u) << shown << r.err;
        EXPECT_TRUE(r.out.empty()) << shown;
    }
}

// Whether text is whole UTF-8: no sequence cut short.
bool WholeUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A value of any length is echoed cut to 80 characters, its start and end
// around "...", whole UTF-8 sequences only; the line stays readable.
TEST(CommandLine, ErrorLinesCutLongValues) {
    const std::string a(120000, 'a'), e = [] { std::string t; for (int i = 0; i < 2000; ++i) t += "\xC3\xA9"; return t; }();
    struct LongCase {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
    };
    const LongCase cases[] = {
        {{"info", "--time", "2006" + a + "Z"}, {}, "'2006aaaa"},
        {{"info", "--time=" + e + "x"}, {}, "is not a time"},
        // Bytes that are no UTF-8 (continuation bytes alone) count as
        // characters too, each shown as '?'.
        {{"info", "--time", "2006" + std::string(500, '\xA3')}, {}, "'2006????"},
        {{"--" + a}, {}, "unknown option --aaa"},
        {{"stray" + e + "end"}, {}, "unexpected argument 'stray"},
        {{"render", "--size", a, "-o", "x.png"}, {}, "is not a size"},
        {{"render", "-o", "/no/such/" + a + "/x.png"}, {}, "cannot write /no/such/aaa"},
        {{"--root"}, {"XSCREENSAVER_WINDOW=0x" + a}, "XSCREENSAVER_WINDOW: '0xaaa"},
    };
    for (const LongCase& c : cases) {
        const RunResult r = RunProgram(c.args, With(Isolated, c.env));
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(CountLines(r.err), 1) << c.says;
        EXPECT_LT(r.err.size(), 300u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("..."), std::string::npos) << r.err;
        EXPECT_TRUE(WholeUtf8(r.err)) << r.err;
    }
    // A value of 80 characters is shown whole.
    const std::string whole = "2006" + std::string(75, 'b') + "Z";
    const RunResult r = RunProgram({"info", "--time", whole}, Isolated);
    EXPECT_NE(r.err.find("'" + whole + "'"), std::string::npos) << r.err;
}

// Help, version and info that standard output does not take: an error with
// a message, not a quiet success.
TEST(CommandLine, OutputThatStandardOutputRefusesIsAnError) {
    TempFolder folder;
    const std::vector<std::string> lines[] = {
        {"--help"}, {"--version"}, {"info"}, {"info", "--json"}, {"--add-to-xscreensaver"},
    };
    for (const std::vector<std::string>& args : lines) {
        const RunResult r = RunProgram(args, With(Isolated, {"HOME=" + folder.path}), 0, "/dev/full");
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("cannot write to standard output: No space left on device"),
                  std::string::npos)
            << r.err;
    }
    // render -o - says the same as any output file.
    const RunResult png = RunProgram({"render", "--size", "64x32", "-o", "-"}, Isolated, 0, "/dev/full");
    EXPECT_EQ(png.status, 2);
    EXPECT_NE(png.err.find("cannot write to standard output: No space left on device"),
              std::string::npos)
        << png.err;
}

TEST(CommandLine, BadScreensaverWindowVariableIsRefused) {
    const RunResult r = RunProgram({"--root"}, With(Isolated, {"XSCREENSAVER_WINDOW=0xnothing"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(CountLines(r.err), 1);
    EXPECT_NE(r.err.find("XSCREENSAVER_WINDOW"), std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
    for (const char* help : {"--help", "-help", "-h"}) {
        const RunResult r = RunProgram({help});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("terralume render"), std::string::npos);
        EXPECT_NE(r.out.find("--window-id ID"), std::string::npos);
    }
    // A command's --help is that command's: its usage first, its options,
    // none of the saver's.
    for (const char* command : {"info", "render", "wallpaper"}) {
        const RunResult r = RunProgram({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: terralume ") + command + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("--window-id"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << command;
    }
    const RunResult v = RunProgram({"-version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("terralume ", 0), 0u);
    EXPECT_EQ(CountLines(v.out), 1);
}

// ---------------------------------------------------------------------------

struct InfoCase {
    const char* time;
    double julianDate;
    double sidereal;          // hours; NAN: not checked
    double rightAscension;
    double declination;
    double longitude;         // of the sub-solar point
    double longitudeTolerance;
};

TEST(Info, JsonValuesAtReferenceTimes) {
    const InfoCase cases[] = {
        // The reference epoch: every value to its table's tolerance.
        {"2000-01-01T12:00:00Z", 2451545.0, 18.697353394, 281.2921386, -23.0332631,
         281.2921386 - 15 * 18.697353394, 1e-6},
        // Solstice noon: the Sun stands over Greenwich but for the
        // equation of time (about -1.7 minutes: 0.4 degrees east).
        {"2006-06-21T12:00:00Z", 2453908.0, NAN, 89.9876164, 23.4384494, 0.44, 0.05},
        // Equinox midnight: near the date line, west of it.
        {"2006-03-21T00:00:00Z", 2453815.5, NAN, 0.2199713, 0.0953652, -178.15, 0.05},
    };
    for (const InfoCase& c : cases) {
        const RunResult r = RunProgram({"info", "--time", c.time, "--json"}, Isolated);
        ASSERT_EQ(r.status, 0) << c.time << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["utc"], c.time);
        EXPECT_EQ(j["julian_date"].get<double>(), c.julianDate) << c.time;
        if (!std::isnan(c.sidereal)) {
            EXPECT_NEAR(j["sidereal_time"].get<double>(), c.sidereal, 1e-9);
        }
        EXPECT_NEAR(j["sun"]["right_ascension"].get<double>(), c.rightAscension, 1e-7) << c.time;
        EXPECT_NEAR(j["sun"]["declination"].get<double>(), c.declination, 1e-7) << c.time;
        EXPECT_EQ(j["sub_solar_point"]["latitude"], j["sun"]["declination"]) << c.time;
        const double longitude = j["sub_solar_point"]["longitude"].get<double>();
        EXPECT_NEAR(longitude, c.longitude, c.longitudeTolerance) << c.time;
        EXPECT_GT(longitude, -180.0);
        EXPECT_LE(longitude, 180.0);
    }
}

TEST(Info, MoonAtReferenceTimes) {
    struct Case {
        const char* time;
        double longitude, latitude, distance, rightAscension, declination;
        double phase, illuminated, age;
        double subLunarLongitude;  // right ascension - 15 x sidereal time, reduced
    };
    const Case cases[] = {
        {"2000-01-01T12:00:00Z", 223.3187211, 5.1712800, 402444.8155, 222.4472254, -10.8997363,
         0.840872319, 0.229776783, 24.8314546, 222.4472254 - 15 * 18.697353394},
        {"2006-01-01T00:00:00Z", 292.3822969, -4.8607734, 362476.8334, 295.0553190, -26.3733736,
         0.032796058, 0.010578053, 0.9684869, NAN},
    };
    for (const Case& c : cases) {
        const RunResult r = RunProgram({"info", "--time", c.time, "--json"}, Isolated);
        ASSERT_EQ(r.status, 0) << c.time << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        const nlohmann::json& moon = j["moon"];
        EXPECT_NEAR(moon["ecliptic_longitude"].get<double>(), c.longitude, 1e-7) << c.time;
        EXPECT_NEAR(moon["ecliptic_latitude"].get<double>(), c.latitude, 1e-7) << c.time;
        EXPECT_NEAR(moon["distance"].get<double>(), c.distance, 1e-4) << c.time;
        EXPECT_NEAR(moon["right_ascension"].get<double>(), c.rightAscension, 1e-7) << c.time;
        EXPECT_NEAR(moon["declination"].get<double>(), c.declination, 1e-7) << c.time;
        EXPECT_NEAR(moon["phase"].get<double>(), c.phase, 1e-9) << c.time;
        EXPECT_NEAR(moon["illuminated_fraction"].get<double>(), c.illuminated, 1e-9) << c.time;
        EXPECT_NEAR(moon["age"].get<double>(), c.age, 1e-7) << c.time;
        EXPECT_EQ(j["sub_lunar_point"]["latitude"], moon["declination"]) << c.time;
        const double longitude = j["sub_lunar_point"]["longitude"].get<double>();
        if (!std::isnan(c.subLunarLongitude)) {
            EXPECT_NEAR(longitude, c.subLunarLongitude, 1e-6) << c.time;
        }
        EXPECT_GT(longitude, -180.0);
        EXPECT_LE(longitude, 180.0);
    }
    const RunResult text = RunProgram({"info", "--time", "2000-01-01T12:00:00Z"}, Isolated);
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Moon right ascension:"), std::string::npos);
    EXPECT_NE(text.out.find("222.4472254 deg"), std::string::npos);
    EXPECT_NE(text.out.find("0.840872319"), std::string::npos);
}

// Every form --time takes names one UTC moment: an offset is taken off, a
// leap second is held at the minute's last whole second.
TEST(Info, TimesWithOffsetsAndLeapSeconds) {
    struct TimeCase {
        const char* written;
        const char* utc;
        double julianDate;  // 0: not checked
    };
    const TimeCase cases[] = {
        {"2026-06-21T14:00:00+02:00", "2026-06-21T12:00:00Z", 2461213.0},
        {"2026-06-21T14:00:00+0200", "2026-06-21T12:00:00Z", 2461213.0},
        {"2026-06-21T14:00:00+02", "2026-06-21T12:00:00Z", 2461213.0},
        {"2026-06-21T07:30:00-04:30", "2026-06-21T12:00:00Z", 2461213.0},
        {"2026-06-21T12:00:00-00:00", "2026-06-21T12:00:00Z", 2461213.0},
        {"2026-06-21T00:30:00.250+05:30", "2026-06-20T19:00:00Z", 0},
        {"1583-01-01T00:30:00-01:00", "1583-01-01T01:30:00Z", 0},
        // Leap seconds: at 23:59:60 UTC of a month's last day, or the same
        // moment written in another zone.
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59Z", 2457754.5 - 1.0 / 86400},
        {"2015-06-30T23:59:60.500Z", "2015-06-30T23:59:59Z", 0},
        {"2017-01-01T00:59:60+01:00", "2016-12-31T23:59:59Z", 2457754.5 - 1.0 / 86400},
    };
    for (const TimeCase& c : cases) {
        const RunResult r = RunProgram({"info", "--time", c.written, "--json"}, Isolated);
        ASSERT_EQ(r.status, 0) << c.written << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["utc"], c.utc) << c.written;
        if (c.julianDate != 0) {
            EXPECT_NEAR(j["julian_date"].get<double>(), c.julianDate, 1e-9) << c.written;
        }
    }
    // "now" is the clock, as without --time.
    const time_t before = time(nullptr);
    const RunResult now = RunProgram({"info", "--time", "now", "--json"}, Isolated);
    const time_t after = time(nullptr);
    ASSERT_EQ(now.status, 0) << now.err;
    const double julianDate = nlohmann::json::parse(now.out)["julian_date"].get<double>();
    EXPECT_GE(julianDate, double(before) / 86400 + 2440587.5 - 1e-6);
    EXPECT_LE(julianDate, double(after + 1) / 86400 + 2440587.5);
}

TEST(Info, PlainTextByDefaultAndNowWithoutTime) {
    const RunResult r = RunProgram({"info", "-time", "2000-01-01T12:00:00Z"}, Isolated);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("2000-01-01T12:00:00Z"), std::string::npos);
    EXPECT_NE(r.out.find("2451545.000000"), std::string::npos);
    EXPECT_NE(r.out.find("18.697353394 h"), std::string::npos);
    EXPECT_NE(r.out.find("281.2921386 deg"), std::string::npos);
    EXPECT_NE(r.out.find("-23.0332631 deg"), std::string::npos);

    // Now: a Julian date of this century, written for a time ending in Z.
    const RunResult now = RunProgram({"info", "--json"}, Isolated);
    ASSERT_EQ(now.status, 0);
    const nlohmann::json j = nlohmann::json::parse(now.out);
    EXPECT_GT(j["julian_date"].get<double>(), 2451545.0);
    EXPECT_EQ(j["utc"].get<std::string>().back(), 'Z');
}

// info's cities: the JSON's keys in their documented order, the local
// times and Sun of a city of each kind (a day of both sunrise and sunset, a
// polar night, a place of the user's own), the home city marked, and one
// warning naming each entry that names nothing.
TEST(Info, CitiesWithTheirLocalTimesAndSun) {
    const RunResult r = RunProgram({"info", "--json", "--time", "2027-12-21T12:00:00Z", "--city", "Tokyo",
                                    "--city", "Nowhere", "--cities", "Longyearbyen;Cabin|-33.5|151.25|Australia/Sydney;Atlantis"},
                                   With(Isolated, {"TZ=Europe/Berlin"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(CountLines(r.err), 2) << r.err;
    EXPECT_NE(r.err.find("unknown city \"Nowhere\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("unknown city \"Atlantis\""), std::string::npos) << r.err;
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
    const nlohmann::ordered_json& cities = j["cities"];
    ASSERT_EQ(cities.size(), 4u);
    const std::vector<std::string> keys = {"name", "latitude", "longitude", "zone", "home", "local_time",
                                           "utc_offset_minutes", "abbreviation", "sun_up", "sunrise", "sunset",
                                           "civil_dawn", "civil_dusk", "polar"};
    for (const auto& c : cities) {
        std::vector<std::string> found;
        for (auto it = c.begin(); it != c.end(); ++it) found.push_back(it.key());
        EXPECT_EQ(found, keys);
    }
    const auto& tokyo = cities[0];
    EXPECT_EQ(tokyo["zone"], "Asia/Tokyo");
    EXPECT_EQ(tokyo["local_time"], "2027-12-21T21:00:00+09:00");
    EXPECT_EQ(tokyo["utc_offset_minutes"], 540);
    EXPECT_EQ(tokyo["abbreviation"], "JST");
    EXPECT_EQ(tokyo["sun_up"], false);
    EXPECT_EQ(tokyo["home"], false);
    EXPECT_EQ(tokyo["sunrise"].get<std::string>().substr(0, 14), "2027-12-21T06:");
    EXPECT_EQ(tokyo["sunset"].get<std::string>().substr(0, 14), "2027-12-21T16:");
    EXPECT_TRUE(tokyo["polar"].is_null());
    const auto& longyearbyen = cities[1];
    EXPECT_EQ(longyearbyen["polar"], "night");
    EXPECT_TRUE(longyearbyen["sunrise"].is_null() && longyearbyen["sunset"].is_null());
    EXPECT_TRUE(longyearbyen["civil_dawn"].is_null() && longyearbyen["civil_dusk"].is_null());
    const auto& cabin = cities[2];
    EXPECT_EQ(cabin["name"], "Cabin");
    EXPECT_EQ(cabin["local_time"], "2027-12-21T23:00:00+11:00");
    EXPECT_EQ(cabin["abbreviation"], "AEDT");
    const auto& berlin = cities[3];  // the home city, added
    EXPECT_EQ(berlin["name"], "Berlin");
    EXPECT_EQ(berlin["home"], true);
    EXPECT_EQ(berlin["local_time"], "2027-12-21T13:00:00+01:00");
    EXPECT_EQ(berlin["sun_up"], true);

    // Without cities chosen (and none in the settings), an empty array.
    const RunResult none = RunProgram({"info", "--json", "--time", "2027-12-21T12:00:00Z"}, Isolated);
    ASSERT_EQ(none.status, 0);
    EXPECT_TRUE(nlohmann::json::parse(none.out)["cities"].empty());
    // The text lines.
    const RunResult text = RunProgram({"info", "--time", "2027-06-21T12:00:00Z", "--city", "longyearbyen"}, Isolated);
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Polar:                     polar day"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Local time:                2027-06-21T14:00:00+02:00 CEST (UTC+02:00)"),
              std::string::npos) << text.out;
}

// A list of cities for render: shown, each unknown entry said once.
TEST(Render, CitiesWarnOnceForEachUnknownEntry) {
    TempFolder folder;
    const std::string out = folder.path + "/cities.png";
    const RunResult r = RunProgram({"render", "--time", "2027-03-20T12:00:00Z", "--size", "641x321", "--fill",
                                    "--cities", "Tokyo;Nowhere;Bad|1|2", "-o", out}, Isolated);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(CountLines(r.err), 2) << r.err;
    EXPECT_NE(r.err.find("\"Nowhere\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"Bad|1|2\""), std::string::npos) << r.err;
    const RunResult off = RunProgram({"render", "--time", "2027-03-20T12:00:00Z", "--size", "64x32", "--fill",
                                      "--cities", "Nowhere", "--no-cities", "-o", out}, Isolated);
    ASSERT_EQ(off.status, 0);
    EXPECT_EQ(off.err, "") << "hidden cities are not read";
}

// ---------------------------------------------------------------------------

TEST(Render, WritesAPngOfTheSizeAskedFor) {
    TempFolder folder;
    const std::string out = folder.path + "/frame.png";
    struct SizeCase { std::vector<std::string> args; int width, height; };
    const SizeCase cases[] = {
        {{"--size", "301x201"}, 301, 201},
        {{"--size", "152x112", "--preview"}, 152, 112},
        {{"--size", "101x61", "--colours", "16"}, 101, 61},
        {{"--size", "101x61", "--colours", "1", "--no-moon"}, 101, 61},
        {{"--fill"}, 2048, 1024},
        {{"--fill", "--size", "1920x1080"}, 1920, 1080},
        {{"--fill", "--size", "3x1"}, 3, 1},
    };
    for (const SizeCase& c : cases) {
        std::vector<std::string> args = {"render", "--time", "2006-06-21T12:00:00Z", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(args, Isolated);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        int w = 0, h = 0;
        ASSERT_TRUE(PngSize(out, &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"frame.png"});
    }
}

// The options that choose the picture, each accepted: the styles, the
// twilight lines, the central meridian at and inside its limits, and the
// names of both formats in either case.
TEST(Render, TakesEachStyleCentreAndFormat) {
    TempFolder folder;
    struct Case { std::vector<std::string> args; const char* name; };
    const Case cases[] = {
        {{"--style", "classic"}, "a.png"},
        {{"--style", "realistic", "--twilight-lines"}, "a.png"},
        {{"--style=realistic", "--fill", "--centre", "-180"}, "a.jpg"},
        {{"--fill", "--centre", "180"}, "a.JPEG"},
        {{"--fill", "--center=+30.5"}, "a.PNG"},
        {{"--colours", "16", "--centre", "-0.25"}, "a.jpeg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "--time", "2006-06-21T12:00:00Z", "--size", "200x100",
                                         "-o", folder.path + "/" + c.name};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(args, Isolated);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        const std::string bytes = FileBytes(folder.path + "/" + c.name);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        const char last = c.name[std::strlen(c.name) - 1];
        if (last == 'g' || last == 'G') {
            EXPECT_TRUE(bytes[1] == 'P' ? ReadPng(folder.path + "/" + c.name, &rgb, &w, &h)
                                        : DecodeJpegBytes(bytes, &rgb, &w, &h))
                << c.name;
        } else {
            EXPECT_TRUE(DecodeJpegBytes(bytes, &rgb, &w, &h)) << c.name;
        }
        EXPECT_EQ(w, 200) << c.name;
        EXPECT_EQ(h, 100) << c.name;
        std::remove((folder.path + "/" + c.name).c_str());
    }
}

// The realistic whole map, as PNG and as JPEG: day (the day picture's own
// pixels, the glint added over water) around the sub-solar point and night
// (far darker than the day picture) around its antipode, the JPEG within the loss of its quality of the PNG,
// and a central meridian of 90 E the map of 0 turned by a quarter.
TEST(Render, RealisticWholeMapAsPngAndAsJpeg) {
    TempFolder folder;
    const char* time = "2006-06-21T18:00:00Z";
    auto render = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"render", "--style", "realistic", "--fill", "--no-moon",
                                         "--time", time, "-o", folder.path + "/" + name};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult r = RunProgram(args, Isolated);
        EXPECT_EQ(r.status, 0) << name << r.err;
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        const bool png = name.back() == 'g' && name[name.size() - 2] == 'n';
        EXPECT_TRUE(png ? ReadPng(folder.path + "/" + name, &rgb, &w, &h)
                        : DecodeJpegBytes(FileBytes(folder.path + "/" + name), &rgb, &w, &h))
            << name;
        EXPECT_EQ(w, 2048);
        EXPECT_EQ(h, 1024);
        return rgb;
    };
    const std::vector<uint8_t> png = render("map.png", {});
    const std::vector<uint8_t> jpeg = render("map.jpg", {});
    const std::vector<uint8_t> east = render("east.png", {"--centre", "90"});
    ASSERT_EQ(png.size(), size_t(2048) * 1024 * 3);
    ASSERT_EQ(jpeg.size(), png.size());
    ASSERT_EQ(east.size(), png.size());

    // The pictures the map is made of, at its own size.
    std::vector<uint8_t> day, night;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpegBytes(FileBytes(TERRALUME_RESOURCES "/day2048.jpg"), &day, &w, &h));
    ASSERT_TRUE(DecodeJpegBytes(FileBytes(TERRALUME_RESOURCES "/night2048.jpg"), &night, &w, &h));
    const RunResult info = RunProgram({"info", "--time", time, "--json"}, Isolated);
    ASSERT_EQ(info.status, 0);
    const nlohmann::json j = nlohmann::json::parse(info.out);
    const double latitude = j["sub_solar_point"]["latitude"], longitude = j["sub_solar_point"]["longitude"];
    auto pixelOf = [](double lat, double lon) {
        double from = lon + 180.0;
        from -= 360.0 * std::floor(from / 360.0);
        return static_cast<size_t>(std::min(1023, int((90.0 - lat) / 180.0 * 1024))) * 2048 +
               static_cast<size_t>(std::min(2047, int(from / 360.0 * 2048)));
    };
    struct Point { const char* name; double lat, lon; bool day; };
    const Point points[] = {{"sub-solar point", latitude, longitude, true},
                            {"antipode", -latitude, longitude + 180.0, false}};
    for (const Point& p : points) {
        const size_t at = pixelOf(p.lat, p.lon);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const size_t k = (at + static_cast<size_t>(dy * 2048 + dx)) * 3;
                for (int c = 0; c < 3; ++c) {
                    if (p.day) {
                        ASSERT_GE(png[k + c], day[k + c]) << p.name << " " << dx << "," << dy;
                    } else {
                        ASSERT_LE(png[k + c], day[k + c] / 2 + 1) << p.name << " " << dx << "," << dy;
                    }
                }
            }
    }
    double sum = 0;
    for (size_t k = 0; k < png.size(); ++k) sum += std::abs(int(png[k]) - int(jpeg[k]));
    EXPECT_LT(sum / double(png.size()), 2.5);  // quality 90
    EXPECT_NE(png, day);
    EXPECT_NE(png, night);
    int turned = 0;
    for (size_t y = 0; y < 1024; ++y)
        for (size_t x = 0; x < 2048; ++x)
            for (size_t c = 0; c < 3; ++c)
                turned += east[(y * 2048 + x) * 3 + c] != png[(y * 2048 + (x + 512) % 2048) * 3 + c];
    EXPECT_EQ(turned, 0);
}

// With --fill the map covers the image exactly: no row and no column is
// left black, as a margin of the window around the map would be.
TEST(Render, FillLeavesNoBlackRowOrColumn) {
    TempFolder folder;
    const std::string out = folder.path + "/fill.png";
    const std::vector<std::string> sizes[] = {
        {"--size", "2048x1024"},                 // the picture unscaled
        {"--size", "1920x1080", "--seed", "5"},  // stretched, rows too
        {"--size", "1001x500", "--colours", "16"},
    };
    for (const std::vector<std::string>& size : sizes) {
        std::vector<std::string> args = {"render", "--fill", "--time", "2006-12-21T18:00:00Z",
                                         "-o", out};
        args.insert(args.end(), size.begin(), size.end());
        const RunResult r = RunProgram(args, Isolated);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadPng(out, &rgb, &w, &h));
        std::vector<bool> rowLit(static_cast<size_t>(h)), columnLit(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                if (p[0] | p[1] | p[2]) rowLit[y] = columnLit[x] = true;
            }
        }
        for (int y = 0; y < h; ++y) EXPECT_TRUE(rowLit[y]) << size[1] << " row " << y;
        for (int x = 0; x < w; ++x) EXPECT_TRUE(columnLit[x]) << size[1] << " column " << x;
    }
}

TEST(Render, SeedFixesThePlacement) {
    TempFolder folder;
    auto render = [&](const char* seed, const char* name) {
        const std::string out = folder.path + "/" + name;
        const RunResult r = RunProgram({"render", "--time", "2006-03-20T18:26:00Z", "--size", "401x301",
                                 "--seed", seed, "-o", out},
                                Isolated);
        EXPECT_EQ(r.status, 0) << r.err;
        return FileBytes(out);
    };
    const std::string a = render("7", "a.png");
    EXPECT_EQ(a, render("7", "b.png"));
    EXPECT_NE(a, render("8", "c.png"));
}

TEST(Render, FailuresLeaveNoFileBehind) {
    TempFolder folder;
    const std::string kept = folder.path + "/kept.png";
    { std::ofstream(kept) << "old picture"; }

    struct FailCase { std::vector<std::string> args; long fileSizeLimit; const char* says; };
    const FailCase cases[] = {
        {{"render", "--size", "0x5", "-o", kept}, 0, "is not a size"},
        {{"render", "--time", "2006-06-31T00:00:00Z", "-o", kept}, 0, "is not a time"},
        {{"render", "-o", folder.path + "/no/such/folder/x.png"}, 0, "cannot write"},
        {{"render", "-o", kept + "/x.png"}, 0, "cannot write"},
        {{"render", "-o", folder.path}, 0, "cannot write"},
        // A newline in the path is shown as '?': the message stays one line.
        {{"render", "-o", folder.path + "/no\nfolder/x.png"}, 0, "no?folder"},
        // The disk fills up in the middle of the picture: the system's reason.
        {{"render", "--size", "640x480", "-o", kept}, 200, "File too large"},
        {{"render", "--size", "640x480", "--style", "realistic", "-o", folder.path + "/x.jpg"}, 200,
         "File too large"},
        {{"render", "-o", folder.path}, 0, "Is a directory"},
        {{"render", "-o", folder.path + "/kept.webp"}, 0, "the name must end in .png"},
    };
    for (const FailCase& c : cases) {
        const RunResult r = RunProgram(c.args, Isolated, c.fileSizeLimit);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(FileBytes(kept), "old picture");
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"kept.png"});
    }
}

// A picture the memory is refused for (16384x16384 is a GiB of window
// pixels, or 768 MiB of the whole map's three-byte pixels) is one line and
// status 1, and leaves no file, whichever allocation fails: the window's or
// the whole map's, or the writer's a little more memory on (the realistic
// window's also finds its status line's text short of memory first).
TEST(Render, NoMemoryForThePictureIsOneLineAndNoFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than any limit here allows";
#else
    TempFolder folder;
    const struct {
        long limitKb;
        std::vector<std::string> options;
        const char* name;
    } cases[] = {
        {700000, {"--style", "realistic", "--fill"}, "big.jpg"},
        {700000, {"--style", "realistic", "--fill"}, "big.png"},
        {1000000, {"--style", "classic"}, "big.jpg"},
        {1000000, {"--style", "realistic"}, "big.png"},
        {1000000, {"--style", "realistic", "--fill"}, "big.png"},
        {1100000, {"--style", "classic"}, "big.jpg"},
        {1100000, {"--style", "realistic"}, "big.jpg"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", "--size", "16384x16384", "-o", folder.path + "/" + c.name};
        args.insert(args.end(), c.options.begin(), c.options.end());
        AddressSpaceLimitKb = c.limitKb;
        const RunResult r = RunProgram(args, Isolated);
        AddressSpaceLimitKb = 0;
        const std::string what = std::string(c.name) + " in " + std::to_string(c.limitKb) + " KB";
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        EXPECT_EQ(CountLines(r.err), 1) << what << ": " << r.err;
        EXPECT_TRUE(r.err.find("out of memory") != std::string::npos ||
                    r.err.find("Insufficient memory") != std::string::npos)
            << what << ": " << r.err;
        EXPECT_TRUE(folder.Entries().empty()) << what << ": " << folder.Entries().size() << " files left";
    }
#endif
}

// A settings file or a zone file that is no file to read is not read, and
// never holds the program up: the render ends at once, with one warning and
// the defaults (UTC for the zone).
TEST(Render, AFileThatIsNoPlainFileIsNotRead) {
    TempFolder folder;
    const std::string settings = folder.path + "/terralume/terralume.conf";
    const std::string out = folder.path + "/frame.png";
    struct Case {
        std::string make;
        std::string variable;  // what names the thing made
        const char* says;
    };
    const Case cases[] = {
        {"mkfifo '" + settings + "'", "XDG_CONFIG_HOME=" + folder.path, "using the defaults"},
        {"ln -s /dev/zero '" + settings + "'", "XDG_CONFIG_HOME=" + folder.path,
         "using the defaults"},
        {"truncate -s 100M '" + settings + "'", "XDG_CONFIG_HOME=" + folder.path,
         "using the defaults"},
        {"mkfifo '" + folder.path + "/terralume/zone'", "TZ=" + folder.path + "/terralume/zone",
         "using UTC"},
        {"mkfifo '" + folder.path + "/terralume/zone'", "TZ=:" + folder.path + "/terralume/zone",
         "using UTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        std::system(("rm -rf '" + folder.path + "/terralume' && mkdir '" + folder.path +
                     "/terralume'").c_str());
        ASSERT_EQ(std::system(c.make.c_str()), 0);
        const RunResult r =
            RunProgram({"render", "--size", "64x48", "--time", "2006-06-21T12:00:00Z", "-o", out},
                       With(Isolated, {c.variable}), 0, nullptr, TERRALUME_PROGRAM, 60);
        EXPECT_EQ(r.status, 0) << (r.status == 128 + SIGALRM ? "still running after 60 s; " : "")
                               << r.err;
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The status line in the user's locale: a frame rendered in each locale is
// the frame rendered in the C locale with the same regional settings spelt
// out in the settings file's [intl] section (the weekday is a Sunday).
TEST(Render, TheStatusLineFollowsTheLocale) {
    struct Row {
        const char* locale;
        const char* intl;
        bool likeC;  // the same frame as in the C locale
    };
    const Row rows[] = {
        {"de_DE.UTF-8", "iDate=1\nsDate=.\niTime=1\nsDayName0=Sonntag\n", false},
        {"C.UTF-8", "iTime=1\n", true},  // the 24-hour clock of both
        {"en_US.UTF-8", "iTime=0\n", false},
        {"nb_NO.UTF-8", "iDate=1\nsDate=.\niTime=1\nsTime=.\nsDayName0=s\xc3\xb8ndag\n", false},
    };
    TempFolder folder;
    mkdir((folder.path + "/terralume").c_str(), 0700);
    const std::vector<std::string> render = {"render", "--size", "640x400", "--seed", "3",
                                             "--time", "2026-06-21T14:07:09Z", "-o"};
    auto frame = [&](const std::string& name, const std::vector<std::string>& env) {
        std::vector<std::string> args = render;
        args.push_back(folder.path + "/" + name);
        const RunResult r = RunProgram(args, With(Isolated, env));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return FileBytes(folder.path + "/" + name);
    };
    const std::string plainC = frame("c.png", {"LC_ALL=C"});
    std::string missing;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        const std::string locpath = TERRALUME_TEST_LOCALES;
        setenv("LOCPATH", locpath.c_str(), 1);
        locale_t locale = newlocale(LC_TIME_MASK, row.locale, static_cast<locale_t>(0));
        unsetenv("LOCPATH");
        if (locale == static_cast<locale_t>(0)) {
            missing += std::string(" ") + row.locale;
            continue;
        }
        freelocale(locale);
        const std::string inLocale =
            frame("locale.png", {"LC_ALL=" + std::string(row.locale), "LOCPATH=" + locpath});
        std::ofstream(folder.path + "/terralume/terralume.conf") << "[intl]\n" << row.intl;
        const std::string spelt =
            frame("spelt.png", {"LC_ALL=C", "XDG_CONFIG_HOME=" + folder.path});
        std::remove((folder.path + "/terralume/terralume.conf").c_str());
        EXPECT_FALSE(inLocale.empty());
        EXPECT_TRUE(inLocale == spelt) << "the frames differ";
        EXPECT_EQ(inLocale == plainC, row.likeC);
    }
    if (!missing.empty()) GTEST_SKIP() << "no sources for" << missing;
}

TEST(Render, MonoIsColoursOne) {
    TempFolder folder;
    auto render = [&](const std::vector<std::string>& colours, const char* name) {
        std::vector<std::string> args = {"render", "--time", "2006-03-20T18:26:00Z", "--size",
                                         "301x201", "--seed", "3", "-o", folder.path + "/" + name};
        args.insert(args.end(), colours.begin(), colours.end());
        const RunResult r = RunProgram(args, Isolated);
        EXPECT_EQ(r.status, 0) << r.err;
        return FileBytes(folder.path + "/" + name);
    };
    const std::string mono = render({"--mono"}, "mono.png");
    EXPECT_FALSE(mono.empty());
    EXPECT_EQ(mono, render({"--colours", "1"}, "one.png"));
    EXPECT_EQ(mono, render({"--colours", "16", "--mono"}, "last.png"));  // the last one holds
    EXPECT_NE(mono, render({"--mono", "--colours", "16"}, "sixteen.png"));
}

// An option the picture cannot show costs one line saying why, and the
// picture is the one drawn without it, with status 0. --twilight-lines
// alone asks for the realistic style it is drawn in.
TEST(Render, AnOptionThatCannotApplySaysWhyAndChangesNothing) {
    struct Row {
        std::vector<std::string> with, without;
        const char* says;  // the line on standard error; null: none, and the same picture
    };
    const std::vector<std::string> place = {"--seed", "11"};
    const Row rows[] = {
        {{"--style", "classic", "--twilight-lines"}, {"--style", "classic"},
         "--twilight-lines has no effect: the classic style of --style classic"},
        {{"--colours", "16", "--style", "realistic"}, {"--colours", "16"},
         "--style realistic has no effect: the coastline map (--colours 16)"},
        {{"--mono", "--twilight-lines"}, {"--mono"},
         "--twilight-lines has no effect: the coastline map (--colours 1, --mono)"},
        {{"--preview", "--moon"}, {"--preview"}, "--moon has no effect: the preview"},
        {{"--twilight-lines"}, {"--style", "realistic", "--twilight-lines"}, nullptr},
    };
    TempFolder folder;
    auto render = [&](const std::vector<std::string>& options, const std::string& name,
                      RunResult* result) {
        std::vector<std::string> args = {"render", "--time", "2006-06-21T05:30:00Z", "--size",
                                         "203x131", "-o", folder.path + "/" + name};
        args.insert(args.end(), options.begin(), options.end());
        *result = RunProgram(args, Isolated);
        return FileBytes(folder.path + "/" + name);
    };
    for (const Row& row : rows) {
        std::vector<std::string> with = row.with, without = row.without;
        with.insert(with.end(), place.begin(), place.end());
        without.insert(without.end(), place.begin(), place.end());
        RunResult r, plain;
        const std::string picture = render(with, "with.png", &r);
        const std::string expected = render(without, "without.png", &plain);
        SCOPED_TRACE(with[0] + " " + with[1]);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(picture.empty());
        EXPECT_TRUE(picture == expected) << "the pictures differ";
        if (row.says == nullptr) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(CountLines(r.err), 1) << r.err;
            EXPECT_EQ(r.err.rfind(std::string("terralume: ") + row.says, 0), 0u) << r.err;
        }
    }
    // The whole map has no random place: --seed changes nothing, in
    // either drawing (the time of the run's clock picks the place without it).
    for (const char* colours : {"256", "16"}) {
        RunResult r, plain;
        const std::string seeded = render({"--fill", "--colours", colours, "--seed", "5"}, "s.png", &r);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "terralume: --seed has no effect: the whole map of --fill has no random "
                         "place\n");
        EXPECT_TRUE(seeded == render({"--fill", "--colours", colours}, "u.png", &plain)) << colours;
    }
    // And what applies says nothing: the realistic style's lines differ
    // from the classic frame.
    RunResult r, classic;
    EXPECT_FALSE(render({"--twilight-lines", "--seed", "11"}, "lines.png", &r) ==
                 render({"--style", "classic", "--seed", "11"}, "classic.png", &classic));
    EXPECT_EQ(r.err, "");
}

// What -o names decides how the picture is written: a regular file through
// a temporary file renamed over it, keeping its mode; a link followed; "-",
// a device or a FIFO written in place and never replaced; a FIFO nobody
// reads, a socket or a loop of links refused in one line with status 2.
TEST(Render, EveryKindOfOutputPath) {
    TempFolder folder, other;
    const std::string& d = folder.path;
    struct OutputCase {
        const char* name;
        std::function<void()> make;   // makes what -o names (as "out.png")
        int status;
        const char* says;             // on stderr; null: nothing
        std::function<void()> check;  // afterwards
    };
    auto modeOf = [](const std::string& path) {
        struct stat info;
        return lstat(path.c_str(), &info) == 0 ? info.st_mode : mode_t(0);
    };
    auto isPng = [](const std::string& path) {
        int w = 0, h = 0;
        return PngSize(path, &w, &h) && w == 32 && h == 16;
    };
    const std::string out = d + "/out.png";
    std::string fifoBytes;
    bool readerWaitedLong = false;  // no byte nor the end for a minute
    int readerFd = -1;
    std::thread reader;
    const bool root = geteuid() == 0;
    auto makeDevice = [&](unsigned minor, const char* system) {
        if (root) mknod(out.c_str(), S_IFCHR | 0666, makedev(1, minor));
        else symlink(system, out.c_str());
    };
    auto stillDevice = [&](unsigned minor) {
        struct stat info;
        return stat(out.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
               info.st_rdev == makedev(1, minor) && (root || S_ISLNK(modeOf(out)));
    };
    const OutputCase cases[] = {
        {"a new file, 0666 less the umask", [] {}, 0, nullptr,
         [&] {
             EXPECT_TRUE(isPng(out));
             const mode_t mask = umask(0);
             umask(mask);
             EXPECT_EQ(modeOf(out) & 07777, 0666 & ~mask);
         }},
        {"a file of mode 0600 keeps it",
         [&] { std::ofstream(out) << "old"; chmod(out.c_str(), 0600); }, 0, nullptr,
         [&] { EXPECT_TRUE(isPng(out)); EXPECT_EQ(modeOf(out) & 07777, mode_t(0600)); }},
        {"a link to a file in another folder: the link stays, its target is replaced",
         [&] {
             std::ofstream(other.path + "/target.png") << "old";
             chmod((other.path + "/target.png").c_str(), 0640);
             symlink((other.path + "/target.png").c_str(), (d + "/hop").c_str());
             symlink("hop", out.c_str());
         },
         0, nullptr,
         [&] {
             EXPECT_TRUE(S_ISLNK(modeOf(out)));
             EXPECT_TRUE(S_ISLNK(modeOf(d + "/hop")));
             EXPECT_TRUE(isPng(other.path + "/target.png"));
             EXPECT_EQ(modeOf(other.path + "/target.png") & 07777, mode_t(0640));
             EXPECT_EQ(other.Entries(), std::vector<std::string>{"target.png"});
             unlink((d + "/hop").c_str());
             unlink((other.path + "/target.png").c_str());
         }},
        {"a link to nothing: its target is made",
         [&] { symlink((other.path + "/made.png").c_str(), out.c_str()); }, 0, nullptr,
         [&] {
             EXPECT_TRUE(S_ISLNK(modeOf(out)));
             EXPECT_TRUE(isPng(other.path + "/made.png"));
             unlink((other.path + "/made.png").c_str());
         }},
        {"a loop of links", [&] { symlink("out.png", out.c_str()); }, 2,
         "Too many levels of symbolic links", [&] { EXPECT_TRUE(S_ISLNK(modeOf(out))); }},
        {"a FIFO with a reader gets the picture",
         [&] {
             mkfifo(out.c_str(), 0600);
             // Open before the render starts (so it finds a reader), read
             // on until the render closes its end.
             readerFd = open(out.c_str(), O_RDONLY | O_NONBLOCK);
             reader = std::thread([&] {
                 for (;;) {
                     pollfd wait = {readerFd, POLLIN, 0};
                     if (poll(&wait, 1, 60000) <= 0) {
                         readerWaitedLong = true;
                         break;
                     }
                     char buffer[4096];
                     const ssize_t n = read(readerFd, buffer, sizeof buffer);
                     if (n == 0) break;
                     if (n > 0) fifoBytes.append(buffer, static_cast<size_t>(n));
                 }
             });
         },
         0, nullptr,
         [&] {
             reader.join();
             close(readerFd);
             EXPECT_FALSE(readerWaitedLong) << "the render neither wrote nor closed for 60 s";
             EXPECT_TRUE(S_ISFIFO(modeOf(out)));
             EXPECT_EQ(fifoBytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
         }},
        {"a FIFO nobody reads", [&] { mkfifo(out.c_str(), 0600); }, 2,
         "it is a FIFO that no program reads", [&] { EXPECT_TRUE(S_ISFIFO(modeOf(out))); }},
        {"a socket",
         [&] {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", out.c_str());
             bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
             close(fd);
         },
         2, "it is a socket", [&] { EXPECT_TRUE(S_ISSOCK(modeOf(out))); }},
        // Devices of the test's own where it may make them (as root), so
        // that a program that replaced devices would not replace the
        // system's; links to the system's otherwise, which such a program
        // could not replace.
        {"a full device: written through, and the system's reason",
         [&] { makeDevice(7, "/dev/full"); }, 2, "No space left on device",
         [&] { EXPECT_TRUE(stillDevice(7)); }},
        {"a null device: written through",
         [&] { makeDevice(3, "/dev/null"); }, 0, nullptr, [&] { EXPECT_TRUE(stillDevice(3)); }},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(out.c_str());
        c.make();
        const RunResult r = RunProgram({"render", "--size", "32x16", "-o", out}, Isolated);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.says == nullptr) {
            EXPECT_TRUE(r.err.empty()) << r.err;
        } else {
            EXPECT_EQ(CountLines(r.err), 1) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        c.check();
        // Nothing else is left: no temporary file beside the name.
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.png"});
    }
    // A device of no picture's name takes a PNG, as the "nulldev".
    unlink(out.c_str());
    const std::string device = d + "/nulldev";
    if (root) mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3));
    else symlink("/dev/null", device.c_str());
    const RunResult nulled = RunProgram({"render", "--size", "32x16", "-o", device}, Isolated);
    EXPECT_EQ(nulled.status, 0) << nulled.err;
    struct stat nulledInfo;
    EXPECT_TRUE(stat(device.c_str(), &nulledInfo) == 0 && S_ISCHR(nulledInfo.st_mode));
    unlink(device.c_str());
    // "-": the picture on standard output.
    const RunResult piped = RunProgram({"render", "--size", "32x16", "-o", "-"}, Isolated);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

// A render stopped by a signal while its temporary file exists removes it,
// then ends as the signal ends a process. The render runs traced, held at
// each system call of its main thread until the one that made the temporary
// file; there it is stopped (SIGSTOP) and let go, so the signal is sure to
// come in the middle of it, however fast or busy the machine.
TEST(Render, StopSignalsRemoveTheTemporaryFile) {
    for (const int stop : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(stop));
        TempFolder folder;
        const pid_t child = fork();
        if (child == 0) {
            // Default actions, as a shell's foreground job has them.
            for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setenv("XDG_CONFIG_HOME", "/nonexistent/config", 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string program = TERRALUME_PROGRAM, render = "render", size = "--size",
                        big = "4096x4096", o = "-o", out = folder.path + "/big.png";
            char* argv[] = {program.data(), render.data(), size.data(), big.data(),
                            o.data(), out.data(), nullptr};
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
            raise(SIGSTOP);  // until the test has set the tracing up
            execv(program.c_str(), argv);
            _exit(127);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        ASSERT_TRUE(WIFSTOPPED(raw)) << "the render could not be traced (ptrace refused)";
        ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, child, nullptr,
                         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL), 0);
        const auto temporaryMade = [&] {
            for (const std::string& name : folder.Entries()) {
                if (name.rfind(".big.png.", 0) == 0) return true;
            }
            return false;
        };
        // From one system call stop to the next; a signal for the program
        // (not a stop of the tracing's own) is passed on.
        bool made = false;
        int passOn = 0;
        while (!made) {
            ASSERT_EQ(ptrace(PTRACE_SYSCALL, child, nullptr, passOn), 0);
            passOn = 0;
            waitpid(child, &raw, 0);
            ASSERT_TRUE(WIFSTOPPED(raw))
                << "the render ended before its temporary file appeared: "
                << (WIFEXITED(raw) ? "exit status " + std::to_string(WEXITSTATUS(raw))
                                   : std::string("signal ") + strsignal(WTERMSIG(raw)));
            if (WSTOPSIG(raw) == (SIGTRAP | 0x80)) {
                made = temporaryMade();
            } else if (raw >> 16 == 0) {
                passOn = WSTOPSIG(raw);
            }
        }
        // SIGSTOP waits while the render is held, and stops it before it
        // runs on once let go.
        kill(child, SIGSTOP);
        ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
        waitpid(child, &raw, WUNTRACED);
        ASSERT_TRUE(WIFSTOPPED(raw));
        const std::vector<std::string> during = folder.Entries();
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during[0].rfind(".big.png.", 0), 0u);  // still rendering
        kill(child, stop);
        kill(child, SIGCONT);
        waitpid(child, &raw, 0);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == stop)
            << (WIFEXITED(raw) ? "exit status " + std::to_string(WEXITSTATUS(raw)) : "");
        EXPECT_TRUE(folder.Entries().empty());
    }
}

// ---------------------------------------------------------------------------

TEST(NoDisplay, TheRunCommandRendersTheEarthNowAndPrintsWhere) {
    TempFolder folder;
    const std::string cache = folder.path + "/cache";
    const std::string path = cache + "/terralume/earth-now.png";
    for (const char* display : {"DISPLAY", "DISPLAY="}) {
        unlink(path.c_str());
        const RunResult r = RunProgram({}, With(Isolated, {display, "XDG_CACHE_HOME=" + cache}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
        int w = 0, h = 0;
        ASSERT_TRUE(PngSize(path, &w, &h));
        EXPECT_EQ(w, 2048);
        EXPECT_EQ(h, 1024);
    }
    // Written as every file is: through a link, keeping the target's mode.
    const std::string target = folder.path + "/wallpaper.png";
    { std::ofstream(target) << "old"; }
    chmod(target.c_str(), 0600);
    unlink(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    const RunResult linked = RunProgram({}, With(Isolated, {"DISPLAY", "XDG_CACHE_HOME=" + cache}));
    ASSERT_EQ(linked.status, 0) << linked.err;
    int w = 0, h = 0;
    EXPECT_TRUE(PngSize(target, &w, &h));
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
}

// A display that is named but cannot be opened is an error that names it;
// the picture is only for a program with no display at all.
TEST(NoDisplay, ADisplayThatCannotBeOpenedIsAnError) {
    TempFolder folder;
    const std::string cache = folder.path + "/cache";
    struct DisplayCase {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
    };
    const DisplayCase cases[] = {
        {{}, {"DISPLAY=:987"}, "cannot open the display :987"},
        {{"--display", ":986"}, {"DISPLAY"}, "cannot open the display :986"},
        {{"--window"}, {"DISPLAY=:985.0"}, "cannot open the display :985.0"},
        {{"--root"}, {"DISPLAY"}, "DISPLAY is not set"},
        {{"--window-id", "0x200001"}, {"DISPLAY="}, "DISPLAY is not set"},
    };
    for (const DisplayCase& c : cases) {
        std::vector<std::string> env = With(Isolated, c.env);
        env.push_back("XDG_CACHE_HOME=" + cache);
        const RunResult r = RunProgram(c.args, env);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    struct stat info;
    EXPECT_NE(stat(cache.c_str(), &info), 0) << "no picture is made";
}

// ---------------------------------------------------------------------------

// Every occurrence of PROGRAM in text replaced by the program's own path.
std::string WithProgram(std::string text) {
    char* real = realpath(TERRALUME_PROGRAM, nullptr);
    const std::string program = real ? real : TERRALUME_PROGRAM;
    std::free(real);
    for (size_t at = text.find("PROGRAM"); at != std::string::npos; at = text.find("PROGRAM", at))
        text.replace(at, 7, program), at += program.size();
    return text;
}

// The start of a file that xscreensaver-settings 6.06 wrote, its list cut
// to four hacks (one of them turned off, one with a visual).
const char* const WrittenBySettings =
    "# XScreenSaver Preferences File\n"
    "# Written by xscreensaver-settings 6.06 for someone on Tue Dec 22 20:32:31 2026.\n"
    "# https://www.jwz.org/xscreensaver/\n"
    "\n"
    "timeout:\t0:11:00\n"
    "mode:\t\tone\n"
    "selected:\t2\n"
    "\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "-\t\t\t\tnoseguy --root\t\t\t\t    \\n\\\n"
    "\t\t\t\tqix --root\t\t\t\t    \\n\\\n"
    "\n"
    "\n"
    "pointerHysteresis:  10\n";

// The same with the entry where the command puts it: after the last hack.
std::string SettingsWithEntry() {
    std::string text = WrittenBySettings;
    const std::string last = "\t\t\t\tqix --root\t\t\t\t    \\n\\\n";
    text.insert(text.find(last) + last.size(), "  \"Terralume\"  PROGRAM --root --moon  \\n\\\n");
    return text;
}

// terralume --add-to-xscreensaver over each kind of ~/.xscreensaver: the
// entry added once, in a place XScreenSaver reads; run again, it adds
// nothing.
TEST(XScreenSaverFile, TheEntryIsAddedOnceToEachKindOfFile) {
    struct FileCase {
        const char* name;
        const char* before;    // null: no file
        std::string after;     // PROGRAM: the program's path
        const char* says;      // on standard output
    };
    const FileCase cases[] = {
        {"no file", nullptr,
         "# XScreenSaver's settings. terralume --add-to-xscreensaver made this file to\n"
         "# list Terralume; XScreenSaver adds its own hacks after it.\n"
         "programs: \\\n"
         "  \"Terralume\"  PROGRAM --root --moon  \\n\n",
         "added Terralume to"},
        {"written by xscreensaver-settings", WrittenBySettings, SettingsWithEntry(),
         "added Terralume to"},
        {"listed already, by the settings' layout",
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "\t\t\t\t/usr/libexec/xscreensaver/terralume --root --moon    \\n\\\n"
         "\n",
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "\t\t\t\t/usr/libexec/xscreensaver/terralume --root --moon    \\n\\\n"
         "\n",
         "lists Terralume already: /usr/libexec/xscreensaver/terralume --root --moon"},
        // A long command as xscreensaver-settings 6.06 saves it, over two
        // lines with tabs: shown on one line, as written by hand.
        {"listed already, a long command over two lines",
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "\t\t\t\t/usr/libexec/xscreensaver/terralume --root --no-moon\t      \\\n"
         "\t\t\t\t  --style realistic --twilight-lines\t\t    \\n\\\n"
         "\n",
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "\t\t\t\t/usr/libexec/xscreensaver/terralume --root --no-moon\t      \\\n"
         "\t\t\t\t  --style realistic --twilight-lines\t\t    \\n\\\n"
         "\n",
         "lists Terralume already: /usr/libexec/xscreensaver/terralume --root --no-moon --style "
         "realistic --twilight-lines\n"},
        {"listed and turned off",
         "programs: \\\n-  \"Terralume\"  terralume --root  \\n\\\n\n",
         "programs: \\\n-  \"Terralume\"  terralume --root  \\n\\\n\n",
         "(turned off in xscreensaver-settings)"},
        {"the list on the programs: line itself",
         "timeout: 0:10:00\nprograms: qix -root\nlock: False\n",
         "timeout: 0:10:00\nprograms: qix -root \\n\\\n"
         "  \"Terralume\"  PROGRAM --root --moon  \\n\nlock: False\n",
         "added Terralume to"},
        {"an empty list", "programs:\nlock: False\n",
         "programs: \\\n  \"Terralume\"  PROGRAM --root --moon  \\n\nlock: False\n",
         "added Terralume to"},
        {"no list", "timeout: 0:10:00\n",
         "timeout: 0:10:00\nprograms: \\\n  \"Terralume\"  PROGRAM --root --moon  \\n\n",
         "added Terralume to"},
        {"no newline at the end", "programs: qix -root",
         "programs: qix -root \\n\\\n  \"Terralume\"  PROGRAM --root --moon  \\n",
         "added Terralume to"},
        // The old recipe, which XScreenSaver refuses: mended, and then it
        // lists the entry it holds.
        {"programs: alone, the entry below it",
         "programs:\n\"Terralume\"  terralume --root  \\n\\\n",
         "programs: \\\n\"Terralume\"  terralume --root  \\n\\\n",
         "mended the programs: list"},
        {"programs: alone, another hack below it",
         "programs:\n\"Qix\"  qix -root  \\n\\\n",
         "programs: \\\n\"Qix\"  qix -root  \\n\\\n  \"Terralume\"  PROGRAM --root --moon  \\n\n",
         "added Terralume to"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        const std::string file = home.path + "/.xscreensaver";
        if (c.before != nullptr) std::ofstream(file) << c.before;
        const std::vector<std::string> env = With(Isolated, {"HOME=" + home.path});
        const RunResult r = RunProgram({"--add-to-xscreensaver"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        const std::string after = WithProgram(c.after);
        EXPECT_EQ(FileBytes(file), after);
        const RunResult again = RunProgram({"--add-to-xscreensaver"}, env);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("lists Terralume already"), std::string::npos) << again.out;
        EXPECT_EQ(FileBytes(file), after);
        EXPECT_EQ(home.Entries(), std::vector<std::string>{".xscreensaver"});
    }
}

// The file is written as every file is: a link followed, the mode kept; a
// FIFO or a folder there is refused without blocking; the entry names the
// program itself when it is run through a link.
TEST(XScreenSaverFile, LinksModesAndFilesOfOtherKinds) {
    TempFolder home, elsewhere;
    const std::string file = home.path + "/.xscreensaver";
    const std::vector<std::string> env = With(Isolated, {"HOME=" + home.path});
    const std::string target = elsewhere.path + "/xscreensaver.conf";
    { std::ofstream(target) << "timeout: 0:10:00\n"; }
    chmod(target.c_str(), 0600);
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    const std::string link = home.path + "/terralume";
    ASSERT_EQ(symlink(TERRALUME_PROGRAM, link.c_str()), 0);
    const RunResult r = RunProgram({"--add-to-xscreensaver"}, env, 0, nullptr, link.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileBytes(target), WithProgram("timeout: 0:10:00\nprograms: \\\n"
                                             "  \"Terralume\"  PROGRAM --root --moon  \\n\n"));
    struct stat info;
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(elsewhere.Entries(), std::vector<std::string>{"xscreensaver.conf"});

    unlink(file.c_str());
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const RunResult fifo = RunProgram({"--add-to-xscreensaver"}, env);
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(CountLines(fifo.err), 1) << fifo.err;
    EXPECT_NE(fifo.err.find("it is not a regular file"), std::string::npos) << fifo.err;
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    unlink(file.c_str());
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    const RunResult folder = RunProgram({"--add-to-xscreensaver"}, env);
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("it is not a regular file"), std::string::npos) << folder.err;
}

}  // namespace
