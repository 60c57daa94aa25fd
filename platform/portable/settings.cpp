// settings.cpp - the portable registry and profile, over one settings file.
//
// The file, by default $XDG_CONFIG_HOME/terralume/terralume.conf (~/.config
// when the variable is unset or not absolute; a relative HOME is ignored
// too), is a short text of lines in UTF-8:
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
// is not a number costs one warning line on stderr per process, never more;
// a value is shown there cut to 40 characters.
//
// The file is read once, as a whole, and read again only when it has
// changed. Only a regular file of at most 64 KiB is read: anything else in
// its place (a FIFO, a device, a link to one, a larger file) is not read,
// costs one warning and leaves every setting at its default.
// Values are written by rewriting the whole file the way every file is
// written (portable.h: atomically, through a temporary file beside it),
// keeping every other line as it stands.
//
// The profile: "intl" values come from the LC_TIME locale of the environment
// (nl_langinfo), each absent one taking the caller's default, so the C locale
// gives the defaults; the file's [intl] section overrides them.
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"
#include "resources/resource_ids.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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


constexpr off_t SettingsFileLimit = 64 * 1024;  // bytes; a larger file is not read
constexpr int NotRegularFile = -1;  // a reading failure beside the errno values
constexpr size_t ShownCharacters = 40;  // of a value in a warning

// The settings file as last read (CurrentSettings).
struct SettingsSnapshot {
    bool valid = false;
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {}, changed = {};
    bool readable = false;
    int error = 0;  // when not readable: an errno value or NotRegularFile
    std::vector<std::string> lines;
};
SettingsSnapshot Snapshot;
unsigned SnapshotGeneration = 0;  // counts the readings of the file

std::string ExplicitSettingsFile;  // SetSettingsFile; empty: the default place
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
    const std::string base = portable::UserFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? std::string() : base + "/terralume/terralume.conf";
}

void WarnOnce(bool* given, const std::string& message) {
    if (*given) return;
    *given = true;
    std::fprintf(stderr, "terralume: %s\n", message.c_str());
}

// Why the file cannot be read, for a warning line.
const char* ReadFailure(int error) {
    if (error == NotRegularFile) return "not a regular file";
    if (error == EFBIG) return "larger than 64 KiB";
    return std::strerror(error);
}

// A path or value as a warning shows it: control characters as '?', so the
// warning stays one line, and a value cut after ShownCharacters characters.
std::string Shown(const std::string& text, size_t characters = std::string::npos) {
    std::string out;
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = portable::Utf8Length(text.data() + i, text.size() - i);
        if (count++ == characters) return out + "...";
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

std::string ShownValue(const std::string& text) { return Shown(text, ShownCharacters); }

std::string CannotRead(const std::string& path, int error) {
    return "cannot read " + Shown(path) + " (" + ReadFailure(error) + "); using the defaults";
}

std::string CannotSave(const std::string& path, const char* why) {
    return "cannot save the setting to " + path + " (" + why + ")";
}

// Splits text into lines at '\n'; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// Reads the settings file once: a regular file of at most SettingsFileLimit
// bytes. It is opened without blocking (a FIFO put in its place neither
// blocks nor is read, a device is not read), and checked again once open.
// False with the reason: an errno value, NotRegularFile, or EFBIG for a file
// over the limit (which is not read at all).
bool LoadSettingsFile(const std::string& path, std::string* text, int* error) {
    text->clear();
    struct stat before;
    if (stat(path.c_str(), &before) != 0) {
        *error = errno;
        return false;
    }
    // Refused before it is opened: opening some devices has effects of its own.
    if (!S_ISREG(before.st_mode)) {
        *error = NotRegularFile;
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    *error = ok ? 0 : errno;
    if (ok && !S_ISREG(info.st_mode)) {
        ok = false;
        *error = NotRegularFile;
    } else if (ok && info.st_size > SettingsFileLimit) {
        ok = false;
        *error = EFBIG;
    }
    // A file that grows past the limit while it is read is refused too.
    char buffer[4096];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            *error = errno;
        } else if (n == 0) {
            break;
        } else if (text->size() + static_cast<size_t>(n) > SettingsFileLimit) {
            ok = false;
            *error = EFBIG;
        } else {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (!ok) text->clear();
    return ok;
}

// The file as last read, and what it was then. It is read again only when
// the path names another file or the file has changed (another inode, size,
// or time of change), so the values of one window's creation cost one
// reading and a stat each.
const SettingsSnapshot& CurrentSettings(const std::string& path) {
    struct stat info;
    const bool exists = !path.empty() && stat(path.c_str(), &info) == 0;
    const int statError = exists ? 0 : (path.empty() ? ENOENT : errno);
    SettingsSnapshot& s = Snapshot;
    if (s.valid && s.path == path && s.exists == exists &&
        (exists ? s.device == info.st_dev && s.inode == info.st_ino && s.size == info.st_size &&
                      s.modified.tv_sec == info.st_mtim.tv_sec &&
                      s.modified.tv_nsec == info.st_mtim.tv_nsec &&
                      s.changed.tv_sec == info.st_ctim.tv_sec &&
                      s.changed.tv_nsec == info.st_ctim.tv_nsec
                : s.error == statError)) {
        return s;
    }
    s = SettingsSnapshot();
    SnapshotGeneration++;
    s.valid = true;
    s.path = path;
    s.exists = exists;
    if (exists) {
        s.device = info.st_dev;
        s.inode = info.st_ino;
        s.size = info.st_size;
        s.modified = info.st_mtim;
        s.changed = info.st_ctim;
        std::string text;
        s.readable = LoadSettingsFile(path, &text, &s.error);
        if (s.readable) s.lines = SplitLines(text);
    } else {
        s.error = statError;
    }
    return s;
}

// Reads the file's lines from the snapshot (see LoadSettingsFile). False
// with the reason when it cannot be read (ENOENT: there is none).
bool ReadSettingsLines(const std::string& path, std::vector<std::string>* lines, int* error) {
    const SettingsSnapshot& file = CurrentSettings(path);
    if (!file.readable) {
        lines->clear();
        *error = file.error;
        return false;
    }
    *lines = file.lines;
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

// Writes lines to path the way every file is written (portable.h): a
// regular file replaced atomically, keeping its mode, a symbolic link kept
// and its target replaced. False with the reason when it fails, and the old
// file is then untouched.
bool WriteSettingsLines(const std::string& path, const std::vector<std::string>& lines,
                        std::string* why) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return portable::WriteWholeFile(path.c_str(), text, why);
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

// The strings of a locale that the regional values come from, in UTF-8.
struct LocaleFormats {
    std::string dateFormat;  // D_FMT
    std::string timeFormat;  // T_FMT
    std::string ampmFormat;  // T_FMT_AMPM
    std::string am, pm;      // AM_STR, PM_STR
    std::string days[7];     // DAY_1 (Sunday) to DAY_7
};

// Expands the composite conversions of a date or time format; %r is the
// locale's 12-hour format, or "%I:%M:%S %p" when it has none, as strftime
// takes it.
std::string ExpandFormat(const std::string& format, const std::string& ampmFormat) {
    std::string out;
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] == '%' && i + 1 < format.size()) {
            switch (format[i + 1]) {
            case '%': out += "%%"; i++; continue;
            case 'D': out += "%m/%d/%y"; i++; continue;
            case 'F': out += "%Y-%m-%d"; i++; continue;
            case 'T': out += "%H:%M:%S"; i++; continue;
            case 'R': out += "%H:%M"; i++; continue;
            case 'r':
                // A 12-hour format that is itself "%r" expands once, to the default.
                out += ampmFormat.empty() || ampmFormat.find("%r") != std::string::npos
                           ? std::string("%I:%M:%S %p")
                           : ExpandFormat(ampmFormat, std::string());
                i++;
                continue;
            default: break;
            }
        }
        out += format[i];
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

// One ASCII punctuation mark, as a separator between numbers may be.
bool Punctuation(const std::string& text) {
    if (text.size() != 1) return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    return c > 0x20 && c < 0x7F && !std::isalnum(c);
}

// A text without control characters, as a suffix may be.
bool PrintableText(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += c;
    }
    return out;
}

// The value of an "intl" key the locale's formats give; false when they
// give none (the caller's default applies).
//
// The date separator is what stands between the first two fields, blanks
// left out ("%d. %m. %Y" gives "."). Where that is no punctuation mark, the
// locale writes its dates in words ("%d %B %Y", "%d ta %b"), and the
// date of numbers takes the default: a blank would run the numbers together.
// Between two numbers a blank alone is the locale's own choice and stays.
bool LocaleIntlValue(const LocaleFormats& locale, const char* key, std::string* value) {
    const std::string k = key;
    if (EqualNoCase(k, "iDate") || EqualNoCase(k, "sDate")) {
        const std::vector<Conversion> fields =
            Conversions(ExpandFormat(locale.dateFormat, locale.ampmFormat));
        std::string order;
        std::string separator;
        bool textualMonth = false;
        for (const Conversion& c : fields) {
            char kind = 0;
            if (std::strchr("de", c.letter)) kind = 'D';
            if (std::strchr("mbBh", c.letter)) kind = 'M';
            if (std::strchr("yYCGg", c.letter)) kind = 'Y';
            if (std::strchr("bBh", c.letter)) textualMonth = true;
            if (kind == 0 || order.find(kind) != std::string::npos) continue;
            if (order.size() == 1) separator = c.before;
            order += kind;
        }
        if (EqualNoCase(k, "sDate")) {
            if (order.size() < 2) return false;
            const std::string mark = WithoutBlanks(separator);
            if (Punctuation(mark)) {
                *value = mark;
                return true;
            }
            if (!textualMonth && !separator.empty() && mark.empty()) {
                *value = " ";
                return true;
            }
            return false;
        }
        if (order == "DMY") *value = "1";
        else if (order == "YMD") *value = "2";
        else if (order == "MDY") *value = "0";
        else return false;
        return true;
    }
    if (EqualNoCase(k, "iTime") || EqualNoCase(k, "sTime")) {
        // The clock of T_FMT; of T_FMT_AMPM only when T_FMT shows no hour.
        for (const std::string* format : {&locale.timeFormat, &locale.ampmFormat}) {
            const std::vector<Conversion> fields =
                Conversions(ExpandFormat(*format, locale.ampmFormat));
            for (size_t i = 0; i < fields.size(); i++) {
                const char letter = fields[i].letter;
                if (!std::strchr("HkIl", letter)) continue;
                if (EqualNoCase(k, "iTime")) {
                    *value = (letter == 'H' || letter == 'k') ? "1" : "0";
                    return true;
                }
                if (i + 1 >= fields.size()) return false;
                const std::string mark = WithoutBlanks(fields[i + 1].before);
                if (!Punctuation(mark)) return false;
                *value = mark;
                return true;
            }
        }
        return false;
    }
    const std::string* suffix = EqualNoCase(k, "s1159")   ? &locale.am
                                : EqualNoCase(k, "s2359") ? &locale.pm
                                                          : nullptr;
    if (suffix == nullptr || !PrintableText(*suffix)) return false;
    *value = *suffix;
    return true;
}

// The environment's LC_TIME locale, by the variables in the order the C
// library takes them (LC_ALL, LC_TIME, LANG); "C" when none is set. LOCPATH
// is part of what names it, since the library also looks there.
std::string EnvironmentLocaleKey(std::string* name) {
    *name = "C";
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(variable);
        if (v != nullptr && v[0] != '\0') {
            *name = v;
            break;
        }
    }
    const char* locpath = std::getenv("LOCPATH");
    return *name + '\n' + (locpath != nullptr ? locpath : "");
}

// Converts text of a locale's character set to UTF-8; false when it cannot.
bool ToUtf8(iconv_t converter, const char* text, std::string* out) {
    out->clear();
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        *out = text;
        return true;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    size_t inLeft = std::strlen(text);
    while (inLeft > 0) {
        char buffer[256];
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t done = iconv(converter, &in, &inLeft, &to, &toLeft);
        out->append(buffer, static_cast<size_t>(to - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
}

// The locale's formats, read once for each locale the environment names
// (newlocale is not cheap, and the weekday names are asked for every
// second). A locale that cannot be loaded gives the C locale's, as
// setlocale would leave the program in it.
struct LocaleCache {
    bool valid = false;
    std::string key;
    LocaleFormats formats;
};
LocaleCache Locale;

const LocaleFormats& EnvironmentLocale() {
    std::string name;
    const std::string key = EnvironmentLocaleKey(&name);
    if (Locale.valid && Locale.key == key) return Locale.formats;
    Locale = LocaleCache();
    Locale.valid = true;
    Locale.key = key;
    // The character set of the strings is that of the same locale's LC_CTYPE.
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }
    if (locale == static_cast<locale_t>(0)) return Locale.formats;
    const char* codeset = nl_langinfo_l(CODESET, locale);
    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") != 0) {
        converter = iconv_open("UTF-8", codeset);
    }
    LocaleFormats& f = Locale.formats;
    const struct {
        nl_item item;
        std::string* out;
    } items[] = {{D_FMT, &f.dateFormat}, {T_FMT, &f.timeFormat}, {T_FMT_AMPM, &f.ampmFormat},
                 {AM_STR, &f.am},        {PM_STR, &f.pm},        {DAY_1, &f.days[0]},
                 {DAY_2, &f.days[1]},    {DAY_3, &f.days[2]},    {DAY_4, &f.days[3]},
                 {DAY_5, &f.days[4]},    {DAY_6, &f.days[5]},    {DAY_7, &f.days[6]}};
    for (const auto& item : items) {
        const char* text = nl_langinfo_l(item.item, locale);
        if (text == nullptr || !ToUtf8(converter, text, item.out)) item.out->clear();
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    freelocale(locale);
    return f;
}

// A profile value: the file's section first, then (for "intl") the locale.
bool ProfileValue(const char* section, const char* key, std::string* value) {
    if (section == nullptr || key == nullptr) return false;
    const std::string path = SettingsPath();
    const SettingsSnapshot& file = CurrentSettings(path);
    if (file.readable) {
        if (FindValue(file.lines, section, key, value)) return true;
    } else if (file.error != ENOENT) {
        WarnOnce(&ReadWarningGiven, CannotRead(path, file.error));
    }
    if (EqualNoCase(std::string(section), "intl")) {
        return LocaleIntlValue(EnvironmentLocale(), key, value);
    }
    return false;
}

// The weekday names, as the string table's entries 16 to 22 give them on
// this backend: [intl] sDayName0 (Sunday) to sDayName6 of the settings file
// where not empty, else the locale's names (DAY_1 to DAY_7), else none (the
// table's own English names stand).
// Made when first asked for after the file was read anew, or when the
// locale changes; a tick then costs no reading.
struct WeekdayCache {
    bool valid = false;
    std::string localeKey;
    unsigned generation = 0;  // of the snapshot they were made from
    std::string names[7];
};
WeekdayCache Weekdays;

}  // namespace

namespace portable {

// WeekdayName - a weekday's name in the user's regional settings.
//
// Given:
//    weekday  0 (Sunday) to 6
//
// Returned (function value):
//             the name, UTF-8, valid until the settings are read anew; null
//             when neither the settings file nor the locale gives one
const char* WeekdayName(int weekday) {
    if (weekday < 0 || weekday > 6) return nullptr;
    std::string name;
    const std::string key = EnvironmentLocaleKey(&name);
    if (!Weekdays.valid || Weekdays.localeKey != key || Weekdays.generation != SnapshotGeneration) {
        const SettingsSnapshot& file = CurrentSettings(SettingsPath());
        const LocaleFormats& locale = EnvironmentLocale();
        Weekdays.valid = true;
        Weekdays.localeKey = key;
        Weekdays.generation = SnapshotGeneration;
        for (int day = 0; day < 7; day++) {
            const std::string dayKey = "sDayName" + std::to_string(day);
            std::string& dayName = Weekdays.names[day];
            // An empty name is none: the locale's stands.
            if (!(file.readable && FindValue(file.lines, "intl", dayKey.c_str(), &dayName)) ||
                dayName.empty()) {
                dayName = locale.days[day];
            }
        }
    }
    const std::string& text = Weekdays.names[weekday];
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace portable

// ---------------------------------------------------------------------------
// portable.h

namespace portable {

// UserFolder - one of the user's base folders, by the XDG rules.
//
// Given:
//    variable  XDG_CONFIG_HOME, XDG_CACHE_HOME or another of its kind
//    underHome the folder's place in the home folder, such as ".config"
//
// Returned (function value):
//              the variable's value when it is an absolute path, else
//              underHome in the home folder (HOME when it is absolute, else
//              the user's entry in the password database); empty when
//              neither gives an absolute path
//
// Notes:
//    1. A relative path is ignored, as the XDG base directory rules say of
//       their variables: it would name a folder under whatever the working
//       folder happens to be.
std::string UserFolder(const char* variable, const char* underHome) {
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::string();
    return std::string(home) + "/" + underHome;
}

void SetSettingsFile(const char* path) {
    ExplicitSettingsFile = path != nullptr ? path : "";
    Snapshot = SettingsSnapshot();
    SnapshotGeneration++;
    ReadWarningGiven = false;
    WriteWarningGiven = false;
}

// IntlValueFromLocale - an "intl" value from a locale's formats.
//
// Given:
//    dateFormat, timeFormat,  the locale's D_FMT, T_FMT, T_FMT_AMPM, AM_STR
//    ampmFormat, am, pm       and PM_STR, UTF-8
//    key                      iDate, iTime, sDate, sTime, s1159 or s2359
//    size                     the bytes at out
//
// Returned (function value):
//                             false when the locale gives no value for the
//                             key (the caller's default then applies)
//
// Returned:
//    out                      the value, cut to size bytes
bool IntlValueFromLocale(const char* dateFormat, const char* timeFormat, const char* ampmFormat,
                         const char* am, const char* pm, const char* key, char* out,
                         size_t size) {
    LocaleFormats formats;
    formats.dateFormat = dateFormat != nullptr ? dateFormat : "";
    formats.timeFormat = timeFormat != nullptr ? timeFormat : "";
    formats.ampmFormat = ampmFormat != nullptr ? ampmFormat : "";
    formats.am = am != nullptr ? am : "";
    formats.pm = pm != nullptr ? pm : "";
    std::string value;
    if (key == nullptr || !LocaleIntlValue(formats, key, &value)) return false;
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
    if (path.empty() || (stat(path.c_str(), &info) != 0 && errno == ENOENT)) {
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
        WarnOnce(&ReadWarningGiven, Shown(path) + ": " + Shown(name) + "=" + ShownValue(text) +
                                        " is not a number; using the default");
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
        WarnOnce(&WriteWarningGiven, CannotSave(path, ReadFailure(error)));
        return ERROR_ACCESS_DENIED;
    }
    SetTopLevelValue(&lines, valueName, text);
    std::string why;
    if (!MakeFolders(path)) {
        why = std::strerror(errno);
    } else if (WriteSettingsLines(path, lines, &why)) {
        return ERROR_SUCCESS;
    }
    WarnOnce(&WriteWarningGiven, CannotSave(path, why.c_str()));
    return ERROR_ACCESS_DENIED;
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
        WarnOnce(&ReadWarningGiven, Shown(SettingsPath()) + ": [" + Shown(section) + "] " +
                                        Shown(key) + "=" + ShownValue(text) +
                                        " is not a number; using the default");
    }
    return static_cast<unsigned>(fallback);
}

uint32_t GetProfileStringA(const char* section, const char* key, const char* fallback,
                           char* out, uint32_t size) {
    if (out == nullptr || size == 0) return 0;
    std::string text;
    if (!ProfileValue(section, key, &text)) text = fallback != nullptr ? fallback : "";
    // Cut to size - 1 bytes, between characters.
    size_t n = 0;
    while (n < text.size()) {
        const size_t length = portable::Utf8Length(text.data() + n, text.size() - n);
        if (n + length > size - 1) break;
        n += length;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<uint32_t>(n);
}

}  // namespace plat
