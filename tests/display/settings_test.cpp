// settings_test.cpp - the settings ShowMoon and Style over the settings file: reading
// (missing, malformed, unreadable, other types), the configuration dialog's
// OK, Cancel and F1, the drawing's options the setting gives, and the "intl"
// profile values from the locale and the file.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "display/saver_window.h"
#include "display/settings_dialog.h"
#include "display/status_line.h"
#include "platform/portable/portable.h"
#include "resources/resource_ids.h"

namespace {

constexpr const char* KeyPath = "Software\\Quillmark\\Screen Saver.Terralume";

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/terralume-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/terralume/terralume.conf";
        portable::SetSettingsFile(path.c_str());
        ResetSettingsState();
        std::strcpy(SaverKeyName, "Screen Saver.Terralume");
        keysBefore = portable::LiveObjectCount();
    }
    void TearDown() override {
        EXPECT_EQ(portable::LiveObjectCount(), keysBefore);
        portable::SetSettingsFile(nullptr);
        ResetSettingsState();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    // Writes the file as an editor saves it: a new file renamed over the old.
    void Write(const std::string& text) {
        mkdir((folder + "/terralume").c_str(), 0700);
        std::ofstream(path + ".new") << text;
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    }
    std::string Read() {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists() {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    // ReadSettings, with what it wrote to stderr.
    std::string ReadSettingsCapturingStderr() {
        ::testing::internal::CaptureStderr();
        ReadSettings();
        return ::testing::internal::GetCapturedStderr();
    }

    std::string folder, path;
    int keysBefore = 0;
};

int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// ---------------------------------------------------------------------------
// Reading.

struct ReadCase {
    const char* file;  // null: no file
    int showMoon;      // after ReadSettings
    bool warns;        // one line on stderr
};

TEST_F(SettingsFile, ReadsShowMoonOrTheDefault) {
    const ReadCase cases[] = {
        {nullptr, 1, false},
        {"", 1, false},
        {"ShowMoon=0\n", 0, false},
        {"ShowMoon=1\n", 1, false},
        {"# comment\n  showmoon = 0 \r\n", 0, false},     // names without case, blanks, CRLF
        {"ShowMoon=7", 7, false},                         // any integer, no final newline
        {"ShowMoon=-1\n", -1, false},
        {"Other=0\n", 1, false},                          // key without the value
        {"[intl]\nShowMoon=0\n", 1, false},               // only the top level is the key
        {"ShowMoon=0\nShowMoon=1\n", 0, false},           // the first one counts
        {"ShowMoon=yes\n", 1, true},                      // reads as REG_SZ
        {"ShowMoon=\n", 1, true},
        {"ShowMoon=1x\n", 1, true},
        {"ShowMoon=4294967296\n", 1, true},               // 8 bytes: not a REG_DWORD
        {"ShowMoon=99999999999999999999999\n", 1, true},  // no integer type holds it
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        portable::SetSettingsFile(path.c_str());  // the warning is allowed again
        unlink(path.c_str());
        if (c.file) Write(c.file);
        ShowMoon = 12345;
        const std::string err = ReadSettingsCapturingStderr();
        EXPECT_EQ(ShowMoon, c.showMoon);
        EXPECT_EQ(CountLines(err), c.warns ? 1 : 0) << err;
    }
}

TEST_F(SettingsFile, OtherTypesAreReportedAsSuch) {
    struct TypeCase {
        const char* file;
        long result;      // with room for 4 bytes
        uint32_t type;
        uint32_t size;
    } cases[] = {
        {"ShowMoon=0\n", plat::ERROR_SUCCESS, plat::REG_DWORD, 4},
        {"ShowMoon=maybe\n", 234 /* ERROR_MORE_DATA */, plat::REG_SZ, 6},
        {"ShowMoon=on\n", plat::ERROR_SUCCESS, plat::REG_SZ, 3},
        {"ShowMoon=4294967296\n", 234, 11 /* REG_QWORD */, 8},
    };
    ::testing::internal::CaptureStderr();
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file);
        plat::RegKey key = nullptr;
        ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_CURRENT_USER, KeyPath, 0, plat::KEY_QUERY_VALUE,
                                      &key),
                  plat::ERROR_SUCCESS);
        uint32_t type = 0, size = 4;
        uint8_t data[4] = {};
        EXPECT_EQ(plat::RegQueryValueExA(key, "ShowMoon", nullptr, &type, data, &size), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(plat::RegCloseKey(key), plat::ERROR_SUCCESS);
    }
    ::testing::internal::GetCapturedStderr();
}

TEST_F(SettingsFile, MalformedWarnsOncePerProcess) {
    Write("ShowMoon=maybe\n");
    std::string err = ReadSettingsCapturingStderr();
    err += ReadSettingsCapturingStderr();
    EXPECT_EQ(ShowMoon, 1);
    EXPECT_EQ(CountLines(err), 1) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
}

TEST_F(SettingsFile, UnreadableFileGivesTheDefaultAndOneWarning) {
    // A folder where the file should be cannot be read, even by root.
    mkdir((folder + "/terralume").c_str(), 0700);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ShowMoon = 0;
    std::string err = ReadSettingsCapturingStderr();
    err += ReadSettingsCapturingStderr();
    EXPECT_EQ(ShowMoon, 1);
    EXPECT_EQ(CountLines(err), 1) << err;
}

// What can stand at the settings file's path. Each case reads the settings
// in a child process that an alarm ends, so a read that blocks or never
// ends fails the case instead of hanging the test.
struct PathCase {
    const char* name;
    const char* make;    // shell command making $F (the path) inside $D (its folder)
    int showMoon;        // after ReadSettings
    const char* warns;   // a part of the one warning line; null: none
};

TEST_F(SettingsFile, OnlyARegularFileWithinTheLimitIsRead) {
    const PathCase cases[] = {
        {"a FIFO", "mkfifo \"$F\"", 1, "not a regular file"},
        {"a link to /dev/zero", "ln -s /dev/zero \"$F\"", 1, "not a regular file"},
        {"a link to /dev/urandom", "ln -s /dev/urandom \"$F\"", 1, "not a regular file"},
        {"a folder", "mkdir \"$F\"", 1, "not a regular file"},
        {"a link to a file", "echo ShowMoon=0 >\"$D/real\" && ln -s real \"$F\"", 0, nullptr},
        {"a file of exactly 64 KiB",
         "{ echo ShowMoon=0; head -c 65525 /dev/zero | tr '\\0' '#'; } >\"$F\"", 0, nullptr},
        {"a file one byte over 64 KiB",
         "{ echo ShowMoon=0; head -c 65526 /dev/zero | tr '\\0' '#'; } >\"$F\"", 1,
         "larger than 64 KiB"},
        {"a 300 MB file of one line",
         "truncate -s 300M \"$F\"", 1, "larger than 64 KiB"},
        {"a 1 MB value", "{ printf ShowMoon=; head -c 1048576 /dev/zero | tr '\\0' 7; } >\"$F\"", 1,
         "larger than 64 KiB"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + folder + "/terralume'").c_str());
        mkdir((folder + "/terralume").c_str(), 0700);
        const std::string make = "D='" + folder + "/terralume' F='" + path + "'; " + c.make;
        ASSERT_EQ(std::system(make.c_str()), 0);
        portable::SetSettingsFile(path.c_str());

        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        if (child == 0) {
            alarm(60);
            dup2(pipeEnds[1], 2);
            close(pipeEnds[0]);
            ShowMoon = 12345;
            ReadSettings();
            ReadSettings();
            _exit(ShowMoon + 10);
        }
        close(pipeEnds[1]);
        std::string err;
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) err.append(buffer, size_t(n));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the read did not end within 60 s (signal "
                                        << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        EXPECT_EQ(WEXITSTATUS(status) - 10, c.showMoon);
        if (c.warns != nullptr) {
            EXPECT_EQ(CountLines(err), 1) << err;
            EXPECT_NE(err.find(c.warns), std::string::npos) << err;
            EXPECT_LT(err.size(), 200u) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(SettingsFile, WarningsShowAValueCutAndOnOneLine) {
    struct {
        std::string file;
        const char* shown;  // the value as the warning shows it
    } cases[] = {
        {"ShowMoon=" + std::string(60000, 'x') + "\n", "=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... "},
        {"ShowMoon=" + std::string(39, 'y') + "\xe2\x82\xac\xe2\x82\xac\n",
         "=yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\xe2\x82\xac... "},  // cut between characters
        {"ShowMoon=\x1b]0;title\x07\r\n", "=?]0;title? "},            // control characters
    };
    for (const auto& c : cases) {
        Write(c.file);
        portable::SetSettingsFile(path.c_str());
        const std::string err = ReadSettingsCapturingStderr();
        EXPECT_EQ(CountLines(err), 1) << err;
        EXPECT_NE(err.find(c.shown), std::string::npos) << err;
        EXPECT_LT(err.size(), 200u);
    }
}

// Reading the saver's setting and the six regional values reads the file
// once, not once for each value: the bytes the process reads grow by the
// file's size once (the kernel's count in /proc/self/io).
TEST_F(SettingsFile, TheFileIsReadOnce) {
    auto bytesRead = []() -> long long {
        std::ifstream io("/proc/self/io");
        std::string name;
        long long value = -1;
        while (io >> name >> value) {
            if (name == "rchar:") return value;
        }
        return -1;
    };
    if (bytesRead() < 0) GTEST_SKIP() << "no /proc/self/io here";
    std::string text = "ShowMoon=0\n[intl]\niDate=1\nsDate=.\n";
    text += std::string(60000 - text.size(), '#') + "\n";
    Write(text);
    portable::SetSettingsFile(path.c_str());
    const long long before = bytesRead();
    ReadSettings();
    char value[8];
    const char* keys[] = {"iDate", "iTime", "sDate", "sTime", "s1159", "s2359"};
    for (const char* key : keys) plat::GetProfileStringA("intl", key, "", value, sizeof value);
    const long long read = bytesRead() - before;
    EXPECT_EQ(ShowMoon, 0);
    EXPECT_GE(read, 60000);
    EXPECT_LT(read, 2 * 60000) << "read more than once";

    // A changed file is read again.
    Write("ShowMoon=5\n");
    ReadSettings();
    EXPECT_EQ(ShowMoon, 5);
}

TEST(UserFolder, RelativePathsAreIgnored) {
    const passwd* user = getpwuid(getuid());
    const std::string database =
        user != nullptr && user->pw_dir[0] == '/' ? std::string(user->pw_dir) + "/.config" : "";
    struct {
        const char* xdg;   // null: unset
        const char* home;
        std::string folder;
    } cases[] = {
        {"/x/config", "/h", "/x/config"},
        {"x/config", "/h", "/h/.config"},    // a relative XDG_CONFIG_HOME
        {"", "/h", "/h/.config"},
        {nullptr, "/h", "/h/.config"},
        {nullptr, "h", database},            // a relative HOME: the password database's
        {"rel", "", database},
        {nullptr, nullptr, database},
    };
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.xdg ? c.xdg : "(unset)") << " "
                                        << (c.home ? c.home : "(unset)"));
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1); else unsetenv("XDG_CONFIG_HOME");
        if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
        EXPECT_EQ(portable::UserFolder("XDG_CONFIG_HOME", ".config"), c.folder);
    }
    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST_F(SettingsFile, OtherKeysDoNotExist) {
    Write("ShowMoon=0\n");
    plat::RegKey key = nullptr;
    EXPECT_NE(plat::RegOpenKeyExA(plat::HKEY_CURRENT_USER, "Software\\Quillmark", 0,
                                  plat::KEY_QUERY_VALUE, &key),
              plat::ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    char keyClass[1] = "";
    uint32_t disposition = 0;
    EXPECT_NE(plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER, "Software\\Other", 0, keyClass,
                                    plat::REG_OPTION_NON_VOLATILE, plat::KEY_ALL_ACCESS, nullptr,
                                    &key, &disposition),
              plat::ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
}

// Style: 1 the realistic style; anything else, and no value, classic. It is
// read beside ShowMoon, and neither disturbs the other.
TEST_F(SettingsFile, ReadsStyleBesideShowMoon) {
    constexpr MapStyle Classic = MapStyle::Classic, Realistic = MapStyle::Realistic;
    struct {
        const char* file;
        MapStyle style;
        int showMoon;
        bool warns;
    } cases[] = {
        {nullptr, Classic, 1, false},
        {"Style=1\n", Realistic, 1, false},
        {"Style=0\nShowMoon=0\n", Classic, 0, false},
        {"ShowMoon=0\nstyle = 1\n", Realistic, 0, false},
        {"Style=2\n", Classic, 1, false},           // no third style
        {"Style=-1\n", Classic, 1, false},
        {"Style=realistic\n", Classic, 1, true},    // reads as REG_SZ
        {"[intl]\nStyle=1\n", Classic, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        portable::SetSettingsFile(path.c_str());
        unlink(path.c_str());
        if (c.file) Write(c.file);
        Style = MapStyle(12345);
        const std::string err = ReadSettingsCapturingStderr();
        EXPECT_EQ(Style, c.style);
        EXPECT_EQ(ShowMoon, c.showMoon);
        EXPECT_EQ(CountLines(err), c.warns ? 1 : 0) << err;
    }
}

// The drawing's options as the setting gives them: its style and Moon (any
// ShowMoon but 0 shows it), everything else at the record's defaults, also in
// a program that has made no saver window and so has not named the key.
TEST_F(SettingsFile, DrawingOptionsFromTheSetting) {
    const struct {
        const char* file;
        MapStyle style;
        bool moon;
    } cases[] = {
        {nullptr, MapStyle::Classic, true},
        {"ShowMoon=0\n", MapStyle::Classic, false},
        {"ShowMoon=7\nStyle=1\n", MapStyle::Realistic, true},
        {"ShowMoon=garbage\nStyle=1\n", MapStyle::Realistic, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        unlink(path.c_str());
        if (c.file) Write(c.file);
        ResetSettingsState();
        MapOptions options;
        options.centreLongitude = 99;
        options.fit = MapFit::Cover;
        options.twilightLines = true;
        ::testing::internal::CaptureStderr();
        MapOptionsFromSetting(&options);
        ::testing::internal::GetCapturedStderr();
        EXPECT_STREQ(SaverKeyName, "Screen Saver.Terralume");
        EXPECT_EQ(options.style, c.style);
        EXPECT_EQ(options.showMoon, c.moon);
        EXPECT_EQ(options.centreLongitude, 0);
        EXPECT_EQ(options.fit, MapFit::Stretch);
        EXPECT_FALSE(options.twilightLines);
    }
}

// ---------------------------------------------------------------------------
// Writing.

TEST_F(SettingsFile, WritingKeepsOtherLinesAndLeavesNoTemporaryFile) {
    Write("# my settings\nShowMoon=1\nFuture=3\n\n[intl]\niTime=1\n");
    plat::RegKey key = nullptr;
    char keyClass[1] = "";
    uint32_t disposition = 0;
    ASSERT_EQ(plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER, KeyPath, 0, keyClass,
                                    plat::REG_OPTION_NON_VOLATILE, plat::KEY_ALL_ACCESS, nullptr,
                                    &key, &disposition),
              plat::ERROR_SUCCESS);
    const int32_t zero = 0;
    EXPECT_EQ(plat::RegSetValueExA(key, "ShowMoon", 0, plat::REG_DWORD,
                                   reinterpret_cast<const uint8_t*>(&zero), 4),
              plat::ERROR_SUCCESS);
    EXPECT_EQ(Read(), "# my settings\nShowMoon=0\nFuture=3\n\n[intl]\niTime=1\n");
    // A new value goes with the top-level ones, before the sections.
    EXPECT_EQ(plat::RegSetValueExA(key, "Added", 0, plat::REG_DWORD,
                                   reinterpret_cast<const uint8_t*>(&zero), 4),
              plat::ERROR_SUCCESS);
    EXPECT_EQ(Read(), "# my settings\nShowMoon=0\nFuture=3\nAdded=0\n\n[intl]\niTime=1\n");
    // With no top-level setting it goes after the top-level comments.
    Write("# mine\n\n# about intl\n[intl]\niTime=1\n");
    EXPECT_EQ(plat::RegSetValueExA(key, "ShowMoon", 0, plat::REG_DWORD,
                                   reinterpret_cast<const uint8_t*>(&zero), 4),
              plat::ERROR_SUCCESS);
    EXPECT_EQ(Read(), "# mine\n\n# about intl\nShowMoon=0\n[intl]\niTime=1\n");
    Write("# my settings\nShowMoon=0\nFuture=3\nAdded=0\n\n[intl]\niTime=1\n");
    // Only a 4-byte REG_DWORD or a one-line text can be stored.
    EXPECT_NE(plat::RegSetValueExA(key, "ShowMoon", 0, plat::REG_DWORD,
                                   reinterpret_cast<const uint8_t*>(&zero), 2),
              plat::ERROR_SUCCESS);
    EXPECT_NE(plat::RegSetValueExA(key, "ShowMoon", 0, plat::REG_SZ,
                                   reinterpret_cast<const uint8_t*>("a\nb"), 4),
              plat::ERROR_SUCCESS);
    EXPECT_EQ(plat::RegCloseKey(key), plat::ERROR_SUCCESS);
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "/terralume' | wc -l) -eq 1").c_str()), 0);

    // A key opened for reading only cannot write.
    ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_CURRENT_USER, KeyPath, 0, plat::KEY_QUERY_VALUE,
                                  &key),
              plat::ERROR_SUCCESS);
    EXPECT_NE(plat::RegSetValueExA(key, "ShowMoon", 0, plat::REG_DWORD,
                                   reinterpret_cast<const uint8_t*>(&zero), 4),
              plat::ERROR_SUCCESS);
    EXPECT_EQ(plat::RegCloseKey(key), plat::ERROR_SUCCESS);
}

// The file is written as every file the program writes: a link followed and
// its target replaced beside it, the mode kept; a write that fails says why
// in the system's words.
TEST_F(SettingsFile, WritingFollowsLinksKeepsTheModeAndSaysWhy) {
    mkdir((folder + "/terralume").c_str(), 0700);
    mkdir((folder + "/elsewhere").c_str(), 0700);
    const std::string target = folder + "/elsewhere/mine.conf";
    std::ofstream(target) << "# mine\nShowMoon=1\n";
    chmod(target.c_str(), 0600);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    plat::RegKey key = nullptr;
    char keyClass[1] = "";
    ASSERT_EQ(plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER, KeyPath, 0, keyClass,
                                    plat::REG_OPTION_NON_VOLATILE, plat::KEY_ALL_ACCESS, nullptr,
                                    &key, nullptr),
              plat::ERROR_SUCCESS);
    const int32_t zero = 0;
    EXPECT_EQ(plat::RegSetValueExA(key, "ShowMoon", 0, plat::REG_DWORD,
                                   reinterpret_cast<const uint8_t*>(&zero), 4),
              plat::ERROR_SUCCESS);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(Read(), "# mine\nShowMoon=0\n");
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "/elsewhere' | wc -l) -eq 1").c_str()), 0);

    // A write that fails (here a file size limit, which a 1 KB file passes
    // and the warning line does not reach): no setting stored, the old file
    // kept, and the system's reason told.
    const std::string big = "# " + std::string(1000, 'x') + "\nShowMoon=1\n";
    std::ofstream(target) << big;
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {500, saved.rlim_max};
    ::testing::internal::CaptureStderr();
    setrlimit(RLIMIT_FSIZE, &limit);
    const long result = plat::RegSetValueExA(key, "ShowMoon", 0, plat::REG_DWORD,
                                             reinterpret_cast<const uint8_t*>(&zero), 4);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(result, plat::ERROR_SUCCESS);
    EXPECT_NE(warning.find("(File too large)"), std::string::npos) << warning;
    EXPECT_EQ(CountLines(warning), 1);
    EXPECT_EQ(Read(), big);
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "/elsewhere' | wc -l) -eq 1").c_str()), 0);
    EXPECT_EQ(plat::RegCloseKey(key), plat::ERROR_SUCCESS);
}

// ---------------------------------------------------------------------------
// The configuration dialog.

// Runs the dialog: WM_INITDIALOG, the "Show moon" box and the "Twilight and
// city lights" box set to checked (1, 0, or -1 to leave it), then the
// command; returns the EndDialog result (-1: none).
intptr_t RunDialog(int checked, int command, unsigned* initialCheck = nullptr, int styleChecked = -1,
                   unsigned* initialStyle = nullptr, int citiesChecked = -1, unsigned* initialCities = nullptr) {
    plat::Window dialog = portable::CreateHeadlessDialog(IDD_CONFIGURE);
    EXPECT_NE(dialog, nullptr);
    EXPECT_EQ(ScreenSaverConfigureDialog(dialog, plat::WM_INITDIALOG, 0, 0), 1);
    if (initialCheck) *initialCheck = plat::IsDlgButtonChecked(dialog, IDC_SHOW_MOON);
    if (initialStyle) *initialStyle = plat::IsDlgButtonChecked(dialog, IDC_STYLE);
    if (initialCities) *initialCities = plat::IsDlgButtonChecked(dialog, IDC_SHOW_CITIES);
    if (checked >= 0) {
        plat::SendDlgItemMessageA(dialog, IDC_SHOW_MOON, plat::BM_SETCHECK,
                                  static_cast<uintptr_t>(checked), 0);
    }
    if (styleChecked >= 0) {
        plat::SendDlgItemMessageA(dialog, IDC_STYLE, plat::BM_SETCHECK,
                                  static_cast<uintptr_t>(styleChecked), 0);
    }
    if (citiesChecked >= 0) {
        plat::SendDlgItemMessageA(dialog, IDC_SHOW_CITIES, plat::BM_SETCHECK,
                                  static_cast<uintptr_t>(citiesChecked), 0);
    }
    EXPECT_EQ(ScreenSaverConfigureDialog(dialog, plat::WM_COMMAND, static_cast<uintptr_t>(command),
                                         0),
              1);
    intptr_t result = -1;
    portable::HeadlessDialogEnded(dialog, &result);
    portable::DestroyHeadlessDialog(dialog);
    return result;
}

TEST_F(SettingsFile, DialogStartsWithTheStoredState) {
    struct {
        const char* file;
        unsigned check;
        unsigned style;
    } cases[] = {{nullptr, plat::BST_CHECKED, plat::BST_UNCHECKED},
                 {"Other=1\n", plat::BST_CHECKED, plat::BST_UNCHECKED},
                 {"ShowMoon=0\n", plat::BST_UNCHECKED, plat::BST_UNCHECKED},
                 {"ShowMoon=1\nStyle=1\n", plat::BST_CHECKED, plat::BST_CHECKED},
                 {"ShowMoon=5\nStyle=3\n", plat::BST_CHECKED, plat::BST_UNCHECKED},
                 {"ShowMoon=0\nStyle=1\n", plat::BST_UNCHECKED, plat::BST_CHECKED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        unlink(path.c_str());
        if (c.file) Write(c.file);
        unsigned check = 99, style = 99;
        EXPECT_EQ(RunDialog(-1, plat::IDCANCEL, &check, -1, &style), 0);
        EXPECT_EQ(check, c.check);
        EXPECT_EQ(style, c.style);
    }
}

TEST_F(SettingsFile, OkStoresTheBoxesCreatingTheFolder) {
    ASSERT_FALSE(Exists());
    EXPECT_EQ(RunDialog(0, plat::IDOK), 1);
    EXPECT_EQ(Read(), "ShowMoon=0\nStyle=0\nShowCities=0\nClouds=0\n");
    EXPECT_EQ(ShowMoon, 0);
    EXPECT_EQ(RunDialog(1, plat::IDOK, nullptr, 1), 1);
    EXPECT_EQ(Read(), "ShowMoon=1\nStyle=1\nShowCities=0\nClouds=0\n");
    ReadSettings();
    EXPECT_EQ(ShowMoon, 1);
    EXPECT_EQ(Style, MapStyle::Realistic);
    // The boxes are independent: the style alone changes, then the cities.
    EXPECT_EQ(RunDialog(-1, plat::IDOK, nullptr, 0), 1);
    EXPECT_EQ(Read(), "ShowMoon=1\nStyle=0\nShowCities=0\nClouds=0\n");
    EXPECT_EQ(RunDialog(-1, plat::IDOK, nullptr, -1, nullptr, 1), 1);
    EXPECT_EQ(Read(), "ShowMoon=1\nStyle=0\nShowCities=1\nClouds=0\n");
    ReadSettings();
    EXPECT_EQ(ShowCities, 1);
}

TEST_F(SettingsFile, CitiesBoxAndListComeFromTheFile) {
    struct {
        const char* file;
        unsigned box;
        bool shown;
        const char* list;
    } cases[] = {{nullptr, plat::BST_UNCHECKED, false, ""},
                 {"ShowCities=1\n", plat::BST_CHECKED, true, ""},
                 {"ShowCities=0\nCities=Tokyo;Lima\n", plat::BST_UNCHECKED, false, "Tokyo;Lima"},
                 {"ShowCities=1\nCities=São Paulo;Home|1|2|Europe/Oslo\n", plat::BST_CHECKED, true,
                  "São Paulo;Home|1|2|Europe/Oslo"},
                 {"ShowCities=yes\nCities=7\n", plat::BST_UNCHECKED, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        unlink(path.c_str());
        if (c.file) Write(c.file);
        ::testing::internal::CaptureStderr();
        unsigned box = 99;
        EXPECT_EQ(RunDialog(-1, plat::IDCANCEL, nullptr, -1, nullptr, -1, &box), 0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(box, c.box);
        MapOptions options;
        ::testing::internal::CaptureStderr();
        MapOptionsFromSetting(&options);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(options.showCities, c.shown);
        EXPECT_EQ(options.cities, c.list);
    }
}

TEST_F(SettingsFile, OkThatCannotWriteStillCloses) {
    // A file where the folder should be: nothing can be created.
    ASSERT_EQ(std::system(("touch '" + folder + "/terralume'").c_str()), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunDialog(0, plat::IDOK), 1);
    ::testing::internal::GetCapturedStderr();
}

TEST_F(SettingsFile, CancelWritesNothing) {
    EXPECT_EQ(RunDialog(0, plat::IDCANCEL), 0);
    EXPECT_FALSE(Exists());
    Write("ShowMoon=1\n# kept\n");
    EXPECT_EQ(RunDialog(0, plat::IDCANCEL), 0);
    EXPECT_EQ(Read(), "ShowMoon=1\n# kept\n");
}

TEST_F(SettingsFile, HelpShowsTheMessageBoxAndTheDialogStays) {
    plat::Window dialog = portable::CreateHeadlessDialog(IDD_CONFIGURE);
    ScreenSaverConfigureDialog(dialog, plat::WM_INITDIALOG, 0, 0);
    const int before = portable::LastMessageBox().count;
    EXPECT_EQ(ScreenSaverConfigureDialog(dialog, plat::WM_HELP, 0, 0), 0);
    const portable::MessageBoxRecord box = portable::LastMessageBox();
    EXPECT_EQ(box.count, before + 1);
    EXPECT_STREQ(box.text, "Terralume: screen saver edition.");
    EXPECT_STREQ(box.caption, "Terralume Screen Saver");
    EXPECT_EQ(box.owner, dialog);
    EXPECT_EQ(box.type, plat::MB_OK);
    EXPECT_FALSE(portable::HeadlessDialogEnded(dialog, nullptr));
    // Other commands and messages do nothing.
    EXPECT_EQ(ScreenSaverConfigureDialog(dialog, plat::WM_COMMAND, IDC_SHOW_MOON, 0), 0);
    EXPECT_EQ(ScreenSaverConfigureDialog(dialog, plat::WM_TIMER, 0, 0), 0);
    EXPECT_FALSE(portable::HeadlessDialogEnded(dialog, nullptr));
    portable::DestroyHeadlessDialog(dialog);
    EXPECT_FALSE(Exists());
}

TEST(ConfigureDialogClasses, AlwaysGoOn) {
    EXPECT_EQ(RegisterConfigureDialogClasses(plat::ModuleInstance), 1);
}

// ---------------------------------------------------------------------------
// The "intl" profile values.

constexpr const char* N = "(none)";

struct LocaleCase {
    const char* dateFormat;
    const char* timeFormat;
    const char* ampmFormat;
    const char* am;
    const char* pm;
    // Expected iDate, sDate, iTime, sTime, s1159, s2359; N where the locale
    // gives no value.
    const char* values[6];
};

TEST(IntlFromLocale, FormatsGiveOrderSeparatorsClockAndSuffixes) {
    const LocaleCase cases[] = {
        {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", {"0", "/", "0", ":", "AM", "PM"}},  // en_US
        {"%d.%m.%Y", "%T", "", "", "", {"1", ".", "1", ":", N, N}},                     // de_DE
        {"%d/%m/%y", "%T", "", "am", "pm", {"1", "/", "1", ":", "am", "pm"}},           // en_GB
        {"%Y-%m-%d", "%H:%M:%S", "", "fm", "em", {"2", "-", "1", ":", "fm", "em"}},     // sv_SE
        {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM",
         {"0", "/", "1", ":", "AM", "PM"}},  // C and C.UTF-8: the 24-hour clock
        {"%D", "%R", "", "AM", "PM", {"0", "/", "1", ":", "AM", "PM"}},
        {"%F", "%I.%M.%S %p", "", "a.m.", "p.m.", {"2", "-", "0", ".", "a.m.", "p.m."}},
        {"%-d.%-m.%Y", "%k.%M", "", "", "", {"1", ".", "1", ".", N, N}},
        {"%Od/%Om/%EY", "%OH:%OM", "", "", "", {"1", "/", "1", ":", N, N}},
        // %r is the locale's 12-hour format, or "%I:%M:%S %p" when it has none.
        {"%m/%d/%Y", "%r", "%I.%M.%S %p", "", "", {"0", "/", "0", ".", N, N}},
        {"%m/%d/%Y", "%r", "", "", "", {"0", "/", "0", ":", N, N}},
        {"%m/%d/%Y", "%r", "%r", "", "", {"0", "/", "0", ":", N, N}},
        // A time format without the hour leaves the clock to the 12-hour one.
        {"%m/%d/%Y", "%p", "%l-%M %p", "", "", {"0", "/", "0", "-", N, N}},
        // Blanks beside a mark are left out of the separator.
        {"%d. %m. %Y", "%H:%M", "", "", "", {"1", ".", "1", ":", N, N}},         // cs_CZ
        {"%Y. %m. %d.", "%H.%M.%S", "", "", "", {"2", ".", "1", ".", N, N}},     // hu_HU
        {"%d %m %Y", "%H %M", "", "", "", {"1", " ", "1", N, N, N}},             // numbers and a blank
        // A month in words: the mark beside it, else no separator of its own.
        {"%d %B %Y", "%H:%M", "", "", "", {"1", N, "1", ":", N, N}},
        {"%A %d %b %Y", "%I:%M:%S %p %Z", "", "", "", {"1", N, "0", ":", N, N}},  // ms_MY
        {"%b %d %Y", "%T", "", "", "", {"0", N, "1", ":", N, N}},                 // kl_GL
        {"%d. %b %Y", "kl. %H.%M %z", "", "", "", {"1", ".", "1", ".", N, N}},    // nb_NO
        {"%a %e.%b %Y", "%T", "", "fh", "eh", {"1", ".", "1", ":", "fh", "eh"}},  // is_IS
        {"%A, %d ta %b, %Y", "%T", "", "", "", {"1", N, "1", ":", N, N}},         // mt_MT
        // Characters beyond ASCII: suffixes, never separators.
        {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", "%H\xe6\x99\x82%M", "",
         "\xe5\x8d\x88\xe5\x89\x8d", "\xe5\x8d\x88\xe5\xbe\x8c",
         {"2", N, "1", N, "\xe5\x8d\x88\xe5\x89\x8d", "\xe5\x8d\x88\xe5\xbe\x8c"}},
        {"%d.%m.%Y", "%I:%M %p", "", "\xcf\x80\xce\xbc", "a\tb",
         {"1", ".", "0", ":", "\xcf\x80\xce\xbc", N}},  // a control character is no suffix
        {"%A", "%p", "", "", "", {N, N, N, N, N, N}},
        {"%%D %d.%m.%Y", "%%H %I:%M", "", "", "", {"1", ".", "0", ":", N, N}},  // "%%" is no conversion
    };
    const char* keys[6] = {"iDate", "sDate", "iTime", "sTime", "s1159", "s2359"};
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(std::string(c.dateFormat) + " | " + c.timeFormat + " | " + c.ampmFormat);
        for (int k = 0; k < 6; k++) {
            char out[16] = "?";
            const bool found = portable::IntlValueFromLocale(c.dateFormat, c.timeFormat,
                                                             c.ampmFormat, c.am, c.pm, keys[k],
                                                             out, sizeof out);
            EXPECT_EQ(found ? std::string(out) : std::string(N), c.values[k]) << keys[k];
        }
    }
}

class IntlProfile : public SettingsFile {
protected:
    void SetUp() override {
        SettingsFile::SetUp();
        for (const char* v : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
            const char* old = std::getenv(v);
            saved[v] = old ? old : "\x01";
        }
        setenv("LC_ALL", "C", 1);
    }
    // The locale for the regional settings, from the test locales; false
    // when there is no such locale here.
    bool UseLocale(const char* name) {
        setenv("LOCPATH", TERRALUME_TEST_LOCALES, 1);
        setenv("LC_ALL", name, 1);
        locale_t locale = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0)) return false;
        freelocale(locale);
        return true;
    }
    std::string Weekday(int weekday) {
        char out[80];
        plat::LoadStringA(plat::ModuleInstance, static_cast<unsigned>(16 + weekday), out, sizeof out);
        return out;
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value == "\x01") unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        SettingsFile::TearDown();
    }
    std::string String(const char* key, const char* fallback, uint32_t size) {
        char out[64];
        std::memset(out, '#', sizeof out);
        plat::GetProfileStringA("intl", key, fallback, out, size);
        EXPECT_EQ(out[size], '#') << "wrote past " << size << " bytes";
        return out;
    }
    std::map<std::string, std::string> saved;
};

struct LocaleRow {
    const char* locale;
    // iDate, sDate, iTime, sTime, s1159, s2359 as the saver reads them
    // (GetProfileIntA and GetProfileStringA with its defaults), then the
    // names of Sunday and Saturday.
    const char* values[8];
};

// Each locale's regional settings and weekday names, as the portable
// backend gives them to the status line. The C locales follow their own
// formats: the 24-hour clock.
TEST_F(IntlProfile, LocalesGiveTheirOwnSettingsAndNames) {
    const LocaleRow rows[] = {
        {"C", {"0", "/", "1", ":", "AM", "PM", "Sunday", "Saturday"}},
        {"POSIX", {"0", "/", "1", ":", "AM", "PM", "Sunday", "Saturday"}},
        {"C.UTF-8", {"0", "/", "1", ":", "AM", "PM", "Sunday", "Saturday"}},
        {"de_DE.UTF-8", {"1", ".", "1", ":", "AM", "PM", "Sonntag", "Samstag"}},
        {"en_US.UTF-8", {"0", "/", "0", ":", "AM", "PM", "Sunday", "Saturday"}},
        // A month in words ("%d. %b %Y"), and the clock "kl. %H.%M".
        {"nb_NO.UTF-8", {"1", ".", "1", ".", "AM", "PM", "s\xc3\xb8ndag", "l\xc3\xb8rdag"}},
        // A month in words with no mark ("%A %d %b %Y"): the default "/".
        {"ms_MY.UTF-8", {"1", "/", "0", ":", "AM", "PM", "Ahad", "Sabtu"}},
        // Names of another character set, given in UTF-8.
        {"ru_RU.KOI8-R",
         {"1", ".", "1", ":", "AM", "PM",
          "\xd0\x92\xd0\xbe\xd1\x81\xd0\xba\xd1\x80\xd0\xb5\xd1\x81\xd0\xb5\xd0\xbd"
          "\xd1\x8c\xd0\xb5",
          "\xd0\xa1\xd1\x83\xd0\xb1\xd0\xb1\xd0\xbe\xd1\x82\xd0\xb0"}},
        // A locale that is not there is the C locale.
        {"xx_NOWHERE.UTF-8", {"0", "/", "1", ":", "AM", "PM", "Sunday", "Saturday"}},
    };
    std::string missing;
    for (const LocaleRow& row : rows) {
        SCOPED_TRACE(row.locale);
        if (!UseLocale(row.locale) && std::strncmp(row.locale, "xx_", 3) != 0) {
            missing += std::string(" ") + row.locale;
            continue;
        }
        const std::string got[8] = {
            std::to_string(plat::GetProfileIntA("intl", "iDate", 0)),
            String("sDate", "/", 5),
            std::to_string(plat::GetProfileIntA("intl", "iTime", 0)),
            String("sTime", ":", 5),
            String("s1159", "AM", 17),
            String("s2359", "PM", 17),
            Weekday(0),
            Weekday(6),
        };
        for (int i = 0; i < 8; i++) EXPECT_EQ(got[i], row.values[i]) << "value " << i;
    }
    if (!missing.empty()) GTEST_SKIP() << "no sources for" << missing;
}

// The C locale's date: month, day, year, the first number without a
// leading zero and the second always of two digits. Meant so, however odd
// 1/05/2026 looks beside 7/04/2026.
TEST_F(IntlProfile, TheCLocalesDateHasAnUnpaddedMonthAndATwoDigitDay) {
    ReadLocaleSettings();
    const struct {
        int day, month, year, weekday;
        const char* date;
    } rows[] = {
        {5, 1, 2026, 1, "Monday 1/05/2026"},
        {4, 7, 2026, 6, "Saturday 7/04/2026"},
        {31, 12, 2026, 4, "Thursday 12/31/2026"},
    };
    for (const auto& row : rows) {
        char out[80];
        FormatCalendarDate(row.day, row.month, row.year, row.weekday, out, sizeof out);
        EXPECT_STREQ(out, row.date);
    }
}

// The [intl] section says otherwise: over the locale's values and names.
TEST_F(IntlProfile, TheFileOverridesTheLocale) {
    if (!UseLocale("de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 here";
    Write("[intl]\niTime=0\nsDate=\xe2\x82\xac\ns1159=vorm.\nsDayName0=So\nsDayName6=\n");
    EXPECT_EQ(plat::GetProfileIntA("intl", "iTime", 0), 0u);
    EXPECT_EQ(plat::GetProfileIntA("intl", "iDate", 0), 1u);  // still the locale's
    EXPECT_EQ(String("sDate", "/", 5), "\xe2\x82\xac");     // UTF-8, whole
    EXPECT_EQ(String("s1159", "AM", 17), "vorm.");
    EXPECT_EQ(Weekday(0), "So");
    EXPECT_EQ(Weekday(1), "Montag");
    EXPECT_EQ(Weekday(6), "Samstag");  // an empty name is none: the locale's stands
    // The names follow the file when it is read anew, at the next window.
    Write("[intl]\nsDayName1=Mo\n");
    ReadLocaleSettings();
    EXPECT_EQ(Weekday(0), "Sonntag");
    EXPECT_EQ(Weekday(1), "Mo");
}

TEST_F(IntlProfile, FileSectionOverridesAndValuesAreCutToTheBuffer) {
    Write("ShowMoon=1\n[other]\niTime=7\n[intl]\niDate=2\niTime = 1\nsDate=--\ns2359=ABCDEF\n"
          "s1159=\n");
    EXPECT_EQ(plat::GetProfileIntA("intl", "iDate", 0), 2u);
    EXPECT_EQ(plat::GetProfileIntA("INTL", "iTime", 0), 1u);
    EXPECT_EQ(String("sDate", "/", 2), "-");
    EXPECT_EQ(String("sTime", ":", 2), ":");
    EXPECT_EQ(String("s2359", "PM", 5), "ABCD");
    EXPECT_EQ(String("s1159", "AM", 5), "");  // present and empty
    EXPECT_EQ(plat::GetProfileIntA("other", "iTime", 0), 7u);
    // UTF-8 is cut between characters, never inside one.
    Write("[intl]\nsDate=\xe2\x82\xac\ns1159=\xcf\x80\xce\xbc\xcf\x80\n");
    EXPECT_EQ(String("sDate", "/", 2), "");
    EXPECT_EQ(String("sDate", "/", 4), "\xe2\x82\xac");
    EXPECT_EQ(String("s1159", "AM", 5), "\xcf\x80\xce\xbc");
}

TEST_F(IntlProfile, MalformedNumberTakesTheDefaultWithOneWarning) {
    Write("[intl]\niDate=day\niTime=x\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(plat::GetProfileIntA("intl", "iDate", 0), 0u);
    EXPECT_EQ(plat::GetProfileIntA("intl", "iTime", 0), 0u);
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr()), 1);
}

}  // namespace
