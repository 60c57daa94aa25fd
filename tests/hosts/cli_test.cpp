// cli_test.cpp - the terralume program from the outside: its command line,
// `info`, `render` and the run without a display, each run as a process.
#include <gtest/gtest.h>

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
#include <jpeglib.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <csetjmp>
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
// fileSizeLimit > 0 caps what the process may write to one file.
RunResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              long fileSizeLimit = 0) {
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
        {{"info", "--time", "2006-06-21 12:00:00"}, "is not a UTC time"},
        {{"info", "--time", "2006-06-21T12:00:00"}, "is not a UTC time"},
        {{"info", "--time", "2006-02-29T12:00:00Z"}, "is not a UTC time"},
        {{"info", "--time", "2006-06-21T24:00:00Z"}, "is not a UTC time"},
        {{"info", "--time", "1500-06-21T12:00:00Z"}, "is not a UTC time"},
        {{"info", "--json=yes"}, "--json takes no value"},
        {{"info", "--size", "10x10"}, "--size is not an option of info"},
        {{"info", "extra"}, "unexpected argument 'extra'"},
        {{"render"}, "render needs -o FILE.png"},
        // The picture's format is its name's.
        {{"render", "-o", "x.gif"}, "x.gif: the name must end in .png (PNG) or .jpg (JPEG)"},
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
        {{"--colours", "16", "--centre", "-0.25", "--style", "realistic"}, "a.jpeg"},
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
// pixels) around the sub-solar point and night (the city lights' picture)
// around its antipode, the JPEG within the loss of its quality of the PNG,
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
    struct Point { const char* name; double lat, lon; const std::vector<uint8_t>& picture; };
    const Point points[] = {{"sub-solar point", latitude, longitude, day},
                            {"antipode", -latitude, longitude + 180.0, night}};
    for (const Point& p : points) {
        const size_t at = pixelOf(p.lat, p.lon);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const size_t k = (at + static_cast<size_t>(dy * 2048 + dx)) * 3;
                for (int c = 0; c < 3; ++c) ASSERT_EQ(png[k + c], p.picture[k + c]) << p.name << " " << dx << "," << dy;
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
        {{"render", "--time", "2006-06-31T00:00:00Z", "-o", kept}, 0, "is not a UTC time"},
        {{"render", "-o", folder.path + "/no/such/folder/x.png"}, 0, "cannot write"},
        {{"render", "-o", kept + "/x.png"}, 0, "cannot write"},
        {{"render", "-o", folder.path}, 0, "cannot write"},
        // A newline in the path is shown as '?': the message stays one line.
        {{"render", "-o", folder.path + "/no\nfolder/x.png"}, 0, "no?folder"},
        // The disk fills up in the middle of the picture.
        {{"render", "--size", "640x480", "-o", kept}, 200, "cannot write"},
        {{"render", "--size", "640x480", "--style", "realistic", "-o", folder.path + "/x.jpg"}, 200,
         "cannot write"},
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
