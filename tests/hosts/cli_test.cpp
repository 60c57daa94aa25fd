// cli_test.cpp - the terralume program from the outside: its command line,
// `info`, `render` and the run without a display, each run as a process.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Runs terralume with args. env entries "NAME=VALUE" are set, "NAME" unset;
// fileSizeLimit > 0 caps what the process may write to one file; a process
// still running after timeoutSeconds (> 0) ends on SIGALRM.
RunResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              long fileSizeLimit = 0, unsigned timeoutSeconds = 0) {
    char outName[] = "/tmp/terralume_cli_out.XXXXXX";
    char errName[] = "/tmp/terralume_cli_err.XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    unlink(outName);
    unlink(errName);
    const pid_t child = fork();
    if (child == 0) {
        dup2(outFd, 1);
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
        if (timeoutSeconds > 0) alarm(timeoutSeconds);  // kept across execv
        std::vector<char*> argv;
        std::string program = TERRALUME_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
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
        {{"info", "--time", "2006-06-21 12:00:00"}, "is not a UTC time"},
        {{"info", "--time", "2006-06-21T12:00:00"}, "is not a UTC time"},
        {{"info", "--time", "2006-02-29T12:00:00Z"}, "is not a UTC time"},
        {{"info", "--time", "2006-06-21T24:00:00Z"}, "is not a UTC time"},
        {{"info", "--time", "1500-06-21T12:00:00Z"}, "is not a UTC time"},
        {{"info", "--json=yes"}, "--json takes no value"},
        {{"info", "--size", "10x10"}, "--size is not an option of info"},
        {{"info", "extra"}, "unexpected argument 'extra'"},
        {{"render"}, "render needs -o FILE.png"},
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
        // A control character in an argument is shown as '?': still one line.
        {{"info", "--time", "2006-06-21\nT12:00:00Z"}, "'2006-06-21?T12:00:00Z' is not a UTC time"},
        {{"--bo\ngus"}, "unknown option --bo?gus"},
        {{"stray\r\nline"}, "unexpected argument 'stray??line'"},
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
        {{"render", "--time", "2006-06-31T00:00:00Z", "-o", kept}, 0, "is not a UTC time"},
        {{"render", "-o", folder.path + "/no/such/folder/x.png"}, 0, "cannot write"},
        {{"render", "-o", kept + "/x.png"}, 0, "cannot write"},
        {{"render", "-o", folder.path}, 0, "cannot write"},
        // A newline in the path is shown as '?': the message stays one line.
        {{"render", "-o", folder.path + "/no\nfolder/x.png"}, 0, "no?folder"},
        // The disk fills up in the middle of the picture.
        {{"render", "--size", "640x480", "-o", kept}, 200, "cannot write"},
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
                       With(Isolated, {c.variable}), 0, 30);
        EXPECT_EQ(r.status, 0) << r.err;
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

// ---------------------------------------------------------------------------

TEST(NoDisplay, TheRunCommandRendersTheEarthNowAndPrintsWhere) {
    TempFolder folder;
    const std::string cache = folder.path + "/cache";
    for (const char* display : {"DISPLAY", "DISPLAY=:987"}) {
        const RunResult r = RunProgram({}, With(Isolated, {display, "XDG_CACHE_HOME=" + cache}));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string path = cache + "/terralume/earth-now.png";
        EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
        int w = 0, h = 0;
        ASSERT_TRUE(PngSize(path, &w, &h));
        EXPECT_EQ(w, 2048);
        EXPECT_EQ(h, 1024);
    }
}

}  // namespace
