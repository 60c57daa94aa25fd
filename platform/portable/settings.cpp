// settings.cpp - the portable registry and profile, over one settings file.
//
// The file, by default $XDG_CONFIG_HOME/terralume/terralume.conf (~/.config
// when the variable is unset or not absolute), is a short text of lines:
//
//     # comments start with '#' or ';'
//     ShowMoon=1          top-level values: the saver's registry key
//     Style=1
//     [intl]              the profile section "intl", overriding the locale
//     iTime=1
//     sDate=.
//
// The registry: HKEY_CURRENT_USER "Software\Quillmark\Screen Saver.Terralume"
// (the last part is string 1007) is the file's top-level values; no other key
// exists. A value that is an
// integer in the 32-bit range reads as REG_DWORD, a larger integer as an
// 8-byte REG_QWORD, anything else as REG_SZ. A setting that cannot be read or
// is not a number costs one warning line on stderr per process, never more.
// Values are written by rewriting the whole file atomically (a temporary file
// beside it, renamed over it), keeping every other line as it stands. The
// command line's ShowMoon and Style (OverrideShowMoon, OverrideStyle) win
// over the file.
//
// The profile: "intl" values come from the LC_TIME locale of the environment
// (nl_langinfo), each absent one taking the caller's default, so the C locale
// gives the defaults; the file's [intl] section overrides them.
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"
#include "resources/resource_ids.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

struct plat::RegKeyTag {
    uint32_t access;
};

namespace {

constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_MORE_DATA = 234;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t REG_QWORD = 11;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;


std::string ExplicitSettingsFile;  // SetSettingsFile; empty: the default place
int ShowMoonOverride = -1;         // OverrideShowMoon; -1: none
int StyleOverride = -1;            // OverrideStyle; -1: none
bool ReadWarningGiven = false;     // one warning per process for reading
bool WriteWarningGiven = false;    // and one for writing
std::set<plat::RegKey> OpenKeys;

// ---------------------------------------------------------------------------
// Text helpers.

bool EqualNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) begin++;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r')) end--;
    return s.substr(begin, end - begin);
}

// A whole decimal integer, optional sign, nothing else.
bool ParseInteger(const std::string& text, long long* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    if (!(text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9'))) return false;
    *value = v;
    return true;
}

// ---------------------------------------------------------------------------
// The settings file.

std::string SettingsPath() {
    if (!ExplicitSettingsFile.empty()) return ExplicitSettingsFile;
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0') return std::string();
        base = std::string(home) + "/.config";
    }
    return base + "/terralume/terralume.conf";
}

void WarnOnce(bool* given, const std::string& message) {
    if (*given) return;
    *given = true;
    std::fprintf(stderr, "terralume: %s\n", message.c_str());
}

std::string CannotRead(const std::string& path, int error) {
    return "cannot read " + path + " (" + std::strerror(error) + "); using the defaults";
}

std::string CannotSave(const std::string& path, const char* why) {
    return "cannot save the setting to " + path + " (" + why + ")";
}

// Reads the file's lines. False with the errno value when it cannot be read
// (ENOENT: there is none).
bool ReadSettingsLines(const std::string& path, std::vector<std::string>* lines, int* error) {
    lines->clear();
    if (path.empty()) {
        *error = ENOENT;
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        *error = errno;
        return false;
    }
    std::string line;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        *error = readError != 0 ? readError : EIO;
        lines->clear();
        return false;
    }
    if (!line.empty()) lines->push_back(line);
    return true;
}

// The key of a "key=value" line, empty for blank lines, comments and section
// headers.
std::string LineKey(const std::string& line, std::string* value) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';' || trimmed[0] == '[') {
        return std::string();
    }
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return std::string();
    if (value != nullptr) *value = Trim(trimmed.substr(equals + 1));
    return Trim(trimmed.substr(0, equals));
}

// The section a header line opens, or false when the line is no header.
bool LineSection(const std::string& line, std::string* section) {
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
    *section = Trim(trimmed.substr(1, trimmed.size() - 2));
    return true;
}

// The first value of key in section ("" for the top level); false when absent.
bool FindValue(const std::vector<std::string>& lines, const char* section, const char* key,
               std::string* value) {
    std::string current;
    for (const std::string& line : lines) {
        std::string header;
        if (LineSection(line, &header)) {
            current = header;
            continue;
        }
        if (!EqualNoCase(current, section)) continue;
        std::string v;
        if (EqualNoCase(LineKey(line, &v), key)) {
            *value = v;
            return true;
        }
    }
    return false;
}

bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes lines to path through a temporary file renamed over it; a symbolic
// link is kept and its target replaced. False with errno when it fails, and
// the old file is then untouched.
bool WriteSettingsLines(const std::string& path, const std::vector<std::string>& lines,
                        int* error) {
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = errno;
        return false;
    }
    mode_t mode;
    struct stat old;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok) ok = fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        *error = saved != 0 ? saved : EIO;
    }
    return ok;
}

// Sets key=text among the top-level lines: the first such line is replaced,
// otherwise the line goes after the last top-level setting (after the
// top-level comments when there is none).
void SetTopLevelValue(std::vector<std::string>* lines, const std::string& key,
                      const std::string& text) {
    size_t afterSetting = 0, afterText = 0;
    for (size_t i = 0; i < lines->size(); i++) {
        std::string header;
        if (LineSection((*lines)[i], &header)) break;
        const std::string lineKey = LineKey((*lines)[i], nullptr);
        if (EqualNoCase(lineKey, key.c_str())) {
            (*lines)[i] = key + "=" + text;
            return;
        }
        if (!lineKey.empty()) afterSetting = i + 1;
        if (!Trim((*lines)[i]).empty()) afterText = i + 1;
    }
    const size_t at = afterSetting != 0 ? afterSetting : afterText;
    lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(at), key + "=" + text);
}

// The saver's key under HKEY_CURRENT_USER: "Software\Quillmark\" and string
// 1007, the key's name, as the saver builds it from the same string.
std::string SaverKeyPath() {
    char name[40] = "";
    plat::LoadStringA(plat::ModuleInstance, IDS_SAVER_KEY, name, sizeof name);
    return std::string("Software\\Quillmark\\") + name;
}

bool IsSaverKey(plat::RegKey key, const char* subKey) {
    return key == plat::HKEY_CURRENT_USER && subKey != nullptr &&
           EqualNoCase(std::string(subKey), SaverKeyPath().c_str());
}

plat::RegKey NewKey(uint32_t access) {
    plat::RegKey key = new plat::RegKeyTag{access};
    OpenKeys.insert(key);
    portable::AddLiveObjects(1);
    return key;
}

// ---------------------------------------------------------------------------
// Regional values from the LC_TIME locale.

// Expands the composite conversions of a date or time format.
std::string ExpandFormat(const char* format) {
    std::string out;
    for (const char* p = format; *p; p++) {
        if (p[0] == '%' && p[1] != '\0') {
            switch (p[1]) {
            case '%': out += "%%"; p++; continue;
            case 'D': out += "%m/%d/%y"; p++; continue;
            case 'F': out += "%Y-%m-%d"; p++; continue;
            case 'T': out += "%H:%M:%S"; p++; continue;
            case 'R': out += "%H:%M"; p++; continue;
            case 'r': out += "%I:%M:%S %p"; p++; continue;
            default: break;
            }
        }
        out += *p;
    }
    return out;
}

struct Conversion {
    char letter;
    std::string before;  // the literal text since the previous conversion
};

// The conversions of a format in order, glibc's flags, widths and the E and
// O modifiers skipped.
std::vector<Conversion> Conversions(const std::string& format) {
    std::vector<Conversion> out;
    std::string literal;
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] != '%') {
            literal += format[i];
            continue;
        }
        i++;
        while (i < format.size() && std::strchr("_-0^#", format[i]) != nullptr) i++;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') i++;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) i++;
        if (i >= format.size()) break;
        if (format[i] == '%') {
            literal += '%';
            continue;
        }
        out.push_back({format[i], literal});
        literal.clear();
    }
    return out;
}

// A single printable ASCII character, as a separator or suffix may be.
bool PlainText(const std::string& text, size_t maxLength) {
    if (text.empty() || text.size() > maxLength) return false;
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// The value of an "intl" key the locale's strings give; false when they give
// none (the caller's default applies).
bool LocaleIntlValue(const char* dateFormat, const char* timeFormat, const char* am,
                     const char* pm, const char* key, std::string* value) {
    const std::string k = key;
    if (EqualNoCase(k, "iDate") || EqualNoCase(k, "sDate")) {
        const std::vector<Conversion> fields = Conversions(ExpandFormat(dateFormat));
        std::string order;
        std::string separator;
        for (const Conversion& c : fields) {
            char kind = 0;
            if (std::strchr("de", c.letter)) kind = 'D';
            if (std::strchr("mbBh", c.letter)) kind = 'M';
            if (std::strchr("yYCGg", c.letter)) kind = 'Y';
            if (kind == 0 || order.find(kind) != std::string::npos) continue;
            if (order.size() == 1) separator = c.before;
            order += kind;
        }
        if (EqualNoCase(k, "sDate")) {
            if (order.size() < 2 || !PlainText(separator, 1)) return false;
            *value = separator;
            return true;
        }
        if (order == "DMY") *value = "1";
        else if (order == "YMD") *value = "2";
        else if (order == "MDY") *value = "0";
        else return false;
        return true;
    }
    if (EqualNoCase(k, "iTime") || EqualNoCase(k, "sTime")) {
        const std::vector<Conversion> fields = Conversions(ExpandFormat(timeFormat));
        for (size_t i = 0; i < fields.size(); i++) {
            const char letter = fields[i].letter;
            if (!std::strchr("HkIl", letter)) continue;
            if (EqualNoCase(k, "iTime")) {
                *value = (letter == 'H' || letter == 'k') ? "1" : "0";
                return true;
            }
            if (i + 1 >= fields.size() || !PlainText(fields[i + 1].before, 1)) return false;
            *value = fields[i + 1].before;
            return true;
        }
        return false;
    }
    const char* suffix = EqualNoCase(k, "s1159") ? am : EqualNoCase(k, "s2359") ? pm : nullptr;
    if (suffix == nullptr || !PlainText(suffix, 64)) return false;
    *value = suffix;
    return true;
}

// Whether the environment's LC_TIME locale is the C (POSIX) one, which holds
// no regional settings of its own.
bool EnvironmentLocaleIsC() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(variable);
        if (v != nullptr && v[0] != '\0') {
            name = v;
            break;
        }
    }
    if (name == nullptr) return true;
    return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

bool EnvironmentIntlValue(const char* key, std::string* value) {
    if (EnvironmentLocaleIsC()) return false;
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    const bool found = LocaleIntlValue(nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                                       nl_langinfo_l(AM_STR, locale),
                                       nl_langinfo_l(PM_STR, locale), key, value);
    freelocale(locale);
    return found;
}

// A profile value: the file's section first, then (for "intl") the locale.
bool ProfileValue(const char* section, const char* key, std::string* value) {
    if (section == nullptr || key == nullptr) return false;
    const std::string path = SettingsPath();
    std::vector<std::string> lines;
    int error = 0;
    if (ReadSettingsLines(path, &lines, &error)) {
        if (FindValue(lines, section, key, value)) return true;
    } else if (error != ENOENT) {
        WarnOnce(&ReadWarningGiven, CannotRead(path, error));
    }
    if (EqualNoCase(std::string(section), "intl")) return EnvironmentIntlValue(key, value);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// portable.h

namespace portable {

void SetSettingsFile(const char* path) {
    ExplicitSettingsFile = path != nullptr ? path : "";
    ReadWarningGiven = false;
    WriteWarningGiven = false;
}

void OverrideShowMoon(int value) {
    ShowMoonOverride = value;
}

void OverrideStyle(int value) {
    StyleOverride = value;
}

// IntlValueFromLocale - an "intl" value from a locale's formats.
//
// Given:
//    dateFormat, timeFormat, am, pm  the locale's D_FMT, T_FMT, AM_STR and
//                                    PM_STR
//    key                             iDate, iTime, sDate, sTime, s1159 or
//                                    s2359
//    size                            the bytes at out
//
// Returned (function value):
//                                    false when the locale gives no value
//                                    for the key (the caller's default then
//                                    applies)
//
// Returned:
//    out                             the value, cut to size bytes
bool IntlValueFromLocale(const char* dateFormat, const char* timeFormat, const char* am,
                         const char* pm, const char* key, char* out, size_t size) {
    std::string value;
    if (!LocaleIntlValue(dateFormat, timeFormat, am, pm, key, &value)) return false;
    if (out != nullptr && size > 0) std::snprintf(out, size, "%s", value.c_str());
    return true;
}

}  // namespace portable

// ---------------------------------------------------------------------------
// platform.h: the registry.

namespace plat {

long RegOpenKeyExA(RegKey key, const char* subKey, uint32_t options, uint32_t access,
                   RegKey* result) {
    (void)options;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!IsSaverKey(key, subKey)) return ERROR_FILE_NOT_FOUND;
    struct stat info;
    const std::string path = SettingsPath();
    const bool overridden = ShowMoonOverride != -1 || StyleOverride != -1;
    if (!overridden && (path.empty() || (stat(path.c_str(), &info) != 0 && errno == ENOENT))) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = NewKey(access);
    return ERROR_SUCCESS;
}

long RegQueryValueExA(RegKey key, const char* name, uint32_t* reserved, uint32_t* type,
                      uint8_t* data, uint32_t* size) {
    (void)reserved;
    if (OpenKeys.count(key) == 0) return ERROR_INVALID_HANDLE;
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (name == nullptr || name[0] == '\0') return ERROR_FILE_NOT_FOUND;

    uint32_t valueType;
    std::string bytes;
    const int forced = EqualNoCase(std::string(name), "ShowMoon") ? ShowMoonOverride
                       : EqualNoCase(std::string(name), "Style")  ? StyleOverride
                                                                   : -1;
    if (forced != -1) {
        const uint32_t v = static_cast<uint32_t>(forced);
        valueType = REG_DWORD;
        bytes.assign(reinterpret_cast<const char*>(&v), 4);
    } else {
        const std::string path = SettingsPath();
        std::vector<std::string> lines;
        int error = 0;
        if (!ReadSettingsLines(path, &lines, &error)) {
            if (error == ENOENT) return ERROR_FILE_NOT_FOUND;
            WarnOnce(&ReadWarningGiven, CannotRead(path, error));
            return ERROR_ACCESS_DENIED;
        }
        std::string text;
        if (!FindValue(lines, "", name, &text)) return ERROR_FILE_NOT_FOUND;
        long long v = 0;
        if (ParseInteger(text, &v) && v >= INT32_MIN && v <= UINT32_MAX) {
            const uint32_t v32 = static_cast<uint32_t>(v);
            valueType = REG_DWORD;
            bytes.assign(reinterpret_cast<const char*>(&v32), 4);
        } else if (ParseInteger(text, &v)) {
            valueType = REG_QWORD;
            bytes.assign(reinterpret_cast<const char*>(&v), 8);
        } else {
            valueType = REG_SZ;
            bytes = text;
            bytes.push_back('\0');
        }
        if (valueType != REG_DWORD) {
            WarnOnce(&ReadWarningGiven, path + ": " + name + "=" + text +
                                            " is not a number; using the default");
        }
    }
    if (type != nullptr) *type = valueType;
    const uint32_t needed = static_cast<uint32_t>(bytes.size());
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

long RegCreateKeyExA(RegKey key, const char* subKey, uint32_t reserved, char* keyClass,
                     uint32_t options, uint32_t access, void* security, RegKey* result,
                     uint32_t* disposition) {
    (void)reserved, (void)keyClass, (void)options, (void)security;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!IsSaverKey(key, subKey)) return ERROR_ACCESS_DENIED;
    const std::string path = SettingsPath();
    if (path.empty() || !MakeFolders(path)) {
        WarnOnce(&WriteWarningGiven,
                 CannotSave(path, path.empty() ? "no home folder" : std::strerror(errno)));
        return ERROR_ACCESS_DENIED;
    }
    struct stat info;
    if (disposition != nullptr) {
        *disposition =
            stat(path.c_str(), &info) == 0 ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    }
    *result = NewKey(access);
    return ERROR_SUCCESS;
}

long RegSetValueExA(RegKey key, const char* name, uint32_t reserved, uint32_t type,
                    const uint8_t* data, uint32_t size) {
    (void)reserved;
    if (OpenKeys.count(key) == 0) return ERROR_INVALID_HANDLE;
    if ((key->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (name == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string valueName = name;
    if (valueName.empty() || Trim(valueName) != valueName ||
        valueName.find_first_of("=\n\r") != std::string::npos || valueName[0] == '[' ||
        valueName[0] == '#' || valueName[0] == ';') {
        return ERROR_INVALID_PARAMETER;
    }
    std::string text;
    if (type == REG_DWORD && size == 4) {
        int32_t v;
        std::memcpy(&v, data, 4);
        text = std::to_string(v);
    } else if (type == REG_SZ) {
        text.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
        if (text.find_first_of("\n\r") != std::string::npos || Trim(text) != text) {
            return ERROR_INVALID_PARAMETER;
        }
    } else {
        return ERROR_INVALID_PARAMETER;
    }

    const std::string path = SettingsPath();
    std::vector<std::string> lines;
    int error = 0;
    if (!ReadSettingsLines(path, &lines, &error) && error != ENOENT) {
        // Rewriting a file that cannot be read would lose its other lines.
        WarnOnce(&WriteWarningGiven, CannotSave(path, std::strerror(error)));
        return ERROR_ACCESS_DENIED;
    }
    SetTopLevelValue(&lines, valueName, text);
    if (!MakeFolders(path) || !WriteSettingsLines(path, lines, &error)) {
        if (error == 0) error = errno;
        WarnOnce(&WriteWarningGiven, CannotSave(path, std::strerror(error)));
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

long RegCloseKey(RegKey key) {
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    if (OpenKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
    delete key;
    portable::AddLiveObjects(-1);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// platform.h: the profile.

unsigned GetProfileIntA(const char* section, const char* key, int fallback) {
    std::string text;
    long long v = 0;
    if (ProfileValue(section, key, &text)) {
        if (ParseInteger(text, &v) && v >= INT32_MIN && v <= INT32_MAX) {
            return static_cast<unsigned>(static_cast<int>(v));
        }
        WarnOnce(&ReadWarningGiven, SettingsPath() + ": [" + section + "] " + key + "=" + text +
                                        " is not a number; using the default");
    }
    return static_cast<unsigned>(fallback);
}

uint32_t GetProfileStringA(const char* section, const char* key, const char* fallback,
                           char* out, uint32_t size) {
    if (out == nullptr || size == 0) return 0;
    std::string text;
    if (!ProfileValue(section, key, &text)) text = fallback != nullptr ? fallback : "";
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<uint32_t>(n);
}

}  // namespace plat
