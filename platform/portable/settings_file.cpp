// settings_file.cpp - the portable backend's settings file: where it is,
// reading it (once, as a whole, and again only when it has changed), the
// values in its lines, writing it, and the warnings.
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
// Only a regular file of at most 64 KiB is read: anything else in its place
// (a FIFO, a device, a link to one, a larger file) is not read, costs one
// warning and leaves every setting at its default. A setting that cannot be
// read or is not a number costs one warning line on stderr per process,
// never more; a value is shown there cut to 40 characters. The file is
// written by rewriting it whole the way every file is written (portable.h:
// atomically, through a temporary file beside it).
#include "platform/portable/settings_file.h"

#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr off_t SettingsFileLimit = 64 * 1024;  // bytes; a larger file is not read
constexpr size_t ShownCharacters = 40;  // of a value in a warning
using portable::NotRegularFile;

portable::SettingsSnapshot Snapshot;
unsigned SnapshotGeneration = 0;  // counts the readings of the file

std::string ExplicitSettingsFile;  // SetSettingsFile; empty: the default place
bool ReadWarningGiven = false;     // one warning per process for reading
bool WriteWarningGiven = false;    // and one for writing

void WarnOnce(bool* given, const std::string& message) {
    if (*given) return;
    *given = true;
    std::fprintf(stderr, "terralume: %s\n", message.c_str());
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

}  // namespace

namespace portable {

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

void WarnReadingOnce(const std::string& message) { WarnOnce(&ReadWarningGiven, message); }
void WarnWritingOnce(const std::string& message) { WarnOnce(&WriteWarningGiven, message); }

// Why the file cannot be read, for a warning line.
const char* ReadFailure(int error) {
    if (error == NotRegularFile) return "not a regular file";
    if (error == EFBIG) return "larger than 64 KiB";
    return std::strerror(error);
}

// A path or value as a warning shows it: control characters as '?', so the
// warning stays one line, and a value cut after ShownCharacters characters.
std::string Shown(const std::string& text, size_t characters) {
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

unsigned SettingsGeneration() { return SnapshotGeneration; }

void SetSettingsFile(const char* path) {
    ExplicitSettingsFile = path != nullptr ? path : "";
    Snapshot = SettingsSnapshot();
    SnapshotGeneration++;
    ReadWarningGiven = false;
    WriteWarningGiven = false;
}

}  // namespace portable
