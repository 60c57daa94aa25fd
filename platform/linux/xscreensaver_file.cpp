// xscreensaver_file.cpp - `terralume --add-to-xscreensaver`: this program
// named in the `programs:` list of ~/.xscreensaver, so that XScreenSaver
// lists it and xscreensaver-settings offers it.
//
// The file is read the way XScreenSaver 6 reads it: a line that ends with a
// backslash goes on in the next line; then "\n" stands for a newline (which
// separates the hacks of `programs:`), "\t" for a tab and a backslash before
// any other character for that character; a line is "key: value", or a
// comment starting with '#', '!' or ';'. Each hack of the list is
// [-] [VISUAL:] ["NAME"] COMMAND, and the daemon knows it by NAME, or else by
// the last part of the command's first word.
//
// The entry goes after the last hack of the last `programs:` line (so that
// the `selected:` number of the user's choice keeps naming the same hack),
// on a line of its own; a missing file is made with just that list. Nothing
// is added when a hack named Terralume is listed already. The edit is read
// back before it is written: every other setting and every other hack must
// come out as they were, or nothing is written.
#include "platform/linux/hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/portable/portable.h"

namespace {

constexpr size_t MaxFileSize = 1 << 20;  // a file the settings write is some 15 KB
constexpr const char* HackName = "Terralume";
constexpr const char* HackOptions = "--root --moon";

// One line as XScreenSaver reads it, and where it stands in the file.
struct LogicalLine {
    size_t first, last;  // its physical lines
    std::string key;     // empty for a comment, a blank or an unreadable line
    std::string value;   // escapes resolved, blanks at both ends removed
};

// One hack of the `programs:` list.
struct Hack {
    bool enabled;
    std::string name;     // as the daemon knows it
    std::string command;
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Strip(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool SameNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = static_cast<char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] - 'A' + 'a' : a[i]);
        const char y = static_cast<char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] - 'A' + 'a' : b[i]);
        if (x != y) return false;
    }
    return true;
}

// The file's physical lines, without their newlines.
std::vector<std::string> PhysicalLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Backslash escapes resolved as XScreenSaver resolves them.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

// The logical lines: a physical line ending in a backslash goes on in the
// next (its backslash and newline dropped), as long as what has gathered is
// more than the backslash alone.
std::vector<LogicalLine> LogicalLines(const std::vector<std::string>& physical) {
    std::vector<LogicalLine> lines;
    for (size_t i = 0; i < physical.size(); ++i) {
        LogicalLine line = {i, i, std::string(), std::string()};
        std::string gathered = physical[i];
        while (gathered.size() >= 2 && gathered.back() == '\\' && line.last + 1 < physical.size()) {
            gathered.pop_back();
            gathered += physical[++line.last];
        }
        i = line.last;
        const std::string text = Strip(Unescape(gathered));
        const size_t colon = text.find(':');
        if (!text.empty() && text[0] != '#' && text[0] != '!' && text[0] != ';' &&
            colon != std::string::npos) {
            line.key = Strip(text.substr(0, colon));
            line.value = Strip(text.substr(colon + 1));
        }
        lines.push_back(line);
    }
    return lines;
}

// The hacks of a `programs:` value, one a line.
std::vector<Hack> Hacks(const std::string& value) {
    std::vector<Hack> hacks;
    size_t start = 0;
    while (start < value.size()) {
        while (start < value.size() && Blank(value[start])) ++start;
        if (start >= value.size()) break;
        size_t end = value.find('\n', start);
        if (end == std::string::npos) end = value.size();
        const std::string entry = value.substr(start, end - start);
        start = end + 1;

        Hack hack = {true, std::string(), std::string()};
        size_t at = 0;
        auto skipBlanks = [&] { while (at < entry.size() && Blank(entry[at])) ++at; };
        skipBlanks();
        if (at < entry.size() && entry[at] == '-') {
            hack.enabled = false;
            ++at;
            skipBlanks();
        }
        size_t word = at;
        while (word < entry.size() && entry[word] != ':' && entry[word] != '"' &&
               !Blank(entry[word])) {
            ++word;
        }
        if (word < entry.size() && entry[word] == ':') {  // a visual
            at = word + 1;
            skipBlanks();
        }
        if (at < entry.size() && entry[at] == '"') {
            const size_t close = entry.find('"', at + 1);
            const size_t stop = close == std::string::npos ? entry.size() : close;
            hack.name = entry.substr(at + 1, stop - at - 1);
            at = stop == entry.size() ? stop : stop + 1;
            skipBlanks();
        }
        hack.command = Strip(entry.substr(at));
        if (hack.name.empty()) {
            std::string first = hack.command.substr(0, hack.command.find_first_of(" \t"));
            const size_t slash = first.rfind('/');
            hack.name = slash == std::string::npos ? first : first.substr(slash + 1);
        }
        hacks.push_back(hack);
    }
    return hacks;
}

// The last `programs:` line (the one the daemon keeps), or -1.
int ProgramsLine(const std::vector<LogicalLine>& lines) {
    int found = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (SameNoCase(lines[i].key, "programs")) found = static_cast<int>(i);
    }
    return found;
}

// Whether the hack is in the list; its entry in found.
bool Listed(const std::vector<Hack>& hacks, Hack* found) {
    for (const Hack& hack : hacks) {
        if (SameNoCase(hack.name, HackName)) {
            *found = hack;
            return true;
        }
    }
    return false;
}

// Where the file is: $HOME/.xscreensaver, as the daemon finds it; the user's
// home from the password file when HOME is not an absolute path.
std::string FilePath() {
    std::string folder = portable::HomeFolder();
    if (folder.empty()) return std::string();
    if (folder.back() != '/') folder += '/';
    return folder + ".xscreensaver";
}

// The file's text. False with the reason when it is there but cannot be
// read as a small regular file; exists false when there is none.
bool ReadFile(const std::string& path, std::string* text, bool* exists, std::string* why) {
    text->clear();
    *exists = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        *why = std::strerror(errno);
        return false;
    }
    *exists = true;
    struct stat info;
    const char* refusal = nullptr;
    if (fstat(fd, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "it is not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > MaxFileSize) {
        refusal = "it is larger than 1 MiB, no XScreenSaver file";
    }
    if (refusal != nullptr) {
        *why = refusal;
        close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > MaxFileSize) {
            *why = "it is larger than 1 MiB, no XScreenSaver file";
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

// The command that runs this program as the daemon's hack, as the file
// holds it: the program's own path (the installed hack, not a link to it),
// quoted for the shell where it needs it, backslashes doubled for the
// file's escapes. False when the path cannot be written there.
bool HackCommand(std::string* command, std::string* why) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (n <= 0) {
        *why = std::string("cannot find the program's own path: ") + std::strerror(errno);
        return false;
    }
    const std::string path(buffer.data(), static_cast<size_t>(n));
    if (access(path.c_str(), X_OK) != 0) {
        *why = "the program " + options::Echoed(path.c_str()) + " is gone or cannot be run";
        return false;
    }
    bool plain = true;
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            *why = "the program's path " + options::Echoed(path.c_str()) +
                   " holds a control character";
            return false;
        }
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || std::strchr("/._-+,@%=:", c) != nullptr;
        plain = plain && safe;
    }
    std::string quoted = path;
    if (!plain) {
        quoted = "'";
        for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
    }
    command->clear();
    for (char c : quoted) *command += c == '\\' ? std::string("\\\\") : std::string(1, c);
    *command += std::string(" ") + HackOptions;
    return true;
}

// The entry's line, without the line's end.
std::string EntryLine(const std::string& command) {
    return std::string("  \"") + HackName + "\"  " + command + "  ";
}

// Whether the list ends, as written on the physical line shown (its last
// text, without a continuing backslash), in a newline escape: then the next
// hack needs no newline before it.
bool EndsInNewlineEscape(const std::string& shown) {
    const std::string text = Strip(shown);
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0;
}

// The text with the entry added after the last hack of the last programs:
// line, or with a list of its own at the end when there is none.
std::string AddEntry(const std::string& text, const std::string& command) {
    std::vector<std::string> physical = PhysicalLines(text);
    const std::vector<LogicalLine> lines = LogicalLines(physical);
    const int at = ProgramsLine(lines);
    const bool endsInNewline = text.empty() || text.back() == '\n';
    if (at < 0) {
        return text + (endsInNewline ? "" : "\n") + "programs: \\\n" + EntryLine(command) +
               "\\n\n";
    }
    const LogicalLine& programs = lines[static_cast<size_t>(at)];
    const bool listEmpty = programs.value.empty();
    std::string& last = physical[programs.last];
    // A last line that still ends in a backslash goes on into the file's end.
    const bool continued = !last.empty() && last.back() == '\\';
    if (continued || (programs.last > programs.first && Strip(last).empty())) {
        // The layout xscreensaver-settings writes: each hack ends in "\n\",
        // and a blank line ends the list. The entry goes before that line
        // (or, at the file's end, after the last hack).
        std::string& before = physical[continued ? programs.last : programs.last - 1];
        const std::string upToBackslash = before.substr(0, before.size() - 1);
        if (!listEmpty && !EndsInNewlineEscape(upToBackslash)) before = upToBackslash + "\\n\\";
        const size_t where = continued ? programs.last + 1 : programs.last;
        physical.insert(physical.begin() + static_cast<long>(where),
                        EntryLine(command) + (continued ? "\\n" : "\\n\\"));
    } else {
        // The list ends on a line with text: that line goes on in the entry.
        const bool separated = listEmpty || EndsInNewlineEscape(last);
        const bool spaced = last.empty() || Blank(last.back());
        last += separated ? (spaced ? "\\" : " \\") : " \\n\\";
        physical.insert(physical.begin() + static_cast<long>(programs.last) + 1,
                        EntryLine(command) + "\\n");
    }
    std::string edited;
    for (const std::string& line : physical) edited += line + "\n";
    if (!endsInNewline) edited.pop_back();
    return edited;
}

// The repair of a list written as an empty "programs:" line with the hacks
// on the lines after it, which XScreenSaver refuses ("unparsable line"):
// the programs: line made to go on into them. False when the file has no
// such list.
bool RepairDetachedList(const std::string& text, std::string* repaired) {
    std::vector<std::string> physical = PhysicalLines(text);
    const std::vector<LogicalLine> lines = LogicalLines(physical);
    const int at = ProgramsLine(lines);
    if (at < 0 || static_cast<size_t>(at) + 1 >= lines.size()) return false;
    const LogicalLine& programs = lines[static_cast<size_t>(at)];
    const LogicalLine& next = lines[static_cast<size_t>(at) + 1];
    if (!programs.value.empty() || programs.first != programs.last || !next.key.empty()) {
        return false;
    }
    const std::string first = Strip(physical[next.first]);
    if (first.empty() || first[0] == '#' || first[0] == '!' || first[0] == ';') return false;
    std::string& line = physical[programs.last];
    line += line.empty() || Blank(line.back()) ? "\\" : " \\";
    repaired->clear();
    for (const std::string& each : physical) *repaired += each + "\n";
    if (!text.empty() && text.back() != '\n') repaired->pop_back();
    return true;
}

// Whether edited reads as text does but for more hacks at the end of the
// list, Terralume among them: every other setting as it was, every hack
// listed before still listed, in its place.
bool OnlyAdded(const std::string& text, const std::string& edited) {
    const std::vector<LogicalLine> before = LogicalLines(PhysicalLines(text));
    const std::vector<LogicalLine> after = LogicalLines(PhysicalLines(edited));
    std::vector<const LogicalLine*> keptBefore, keptAfter;
    for (const LogicalLine& line : before) {
        if (!line.key.empty() && !SameNoCase(line.key, "programs")) keptBefore.push_back(&line);
    }
    for (const LogicalLine& line : after) {
        if (!line.key.empty() && !SameNoCase(line.key, "programs")) keptAfter.push_back(&line);
    }
    if (keptBefore.size() != keptAfter.size()) return false;
    for (size_t i = 0; i < keptBefore.size(); ++i) {
        if (keptBefore[i]->key != keptAfter[i]->key ||
            keptBefore[i]->value != keptAfter[i]->value) {
            return false;
        }
    }
    const int atBefore = ProgramsLine(before), atAfter = ProgramsLine(after);
    if (atAfter < 0) return false;
    const std::vector<Hack> old =
        atBefore < 0 ? std::vector<Hack>() : Hacks(before[static_cast<size_t>(atBefore)].value);
    const std::vector<Hack> now = Hacks(after[static_cast<size_t>(atAfter)].value);
    if (now.size() <= old.size()) return false;
    for (size_t i = 0; i < old.size(); ++i) {
        if (old[i].enabled != now[i].enabled || old[i].name != now[i].name ||
            old[i].command != now[i].command) {
            return false;
        }
    }
    Hack found;
    return Listed(now, &found);
}

}  // namespace

namespace hosts {

// AddToXScreenSaver - lists this program among XScreenSaver's hacks.
//
// Returned (function value):
//    0 when ~/.xscreensaver lists it now (added, or there already), with a
//    line on standard output saying which; 1 with a line on standard error
//    when the file cannot be read, edited safely or written
//
// Notes:
//    1. The entry is `"Terralume"  PROGRAM --root --moon`: PROGRAM is this
//       program's own path, so the installed hack is named even when it is
//       run through a link on PATH; --moon makes the settings page's
//       "Show moon" box start ticked, as the Moon shows by default.
//    2. A missing file is made holding just that list (XScreenSaver adds
//       its own hacks after it). An existing one is edited after its last
//       `programs:` line's last hack and written the way every file is
//       (portable::WriteWholeFile): a link is followed, the mode kept.
//    3. A hack named Terralume in the list, enabled or not, counts as there.
//    4. A list written as a `programs:` line alone with the hacks on the
//       lines after it, which XScreenSaver refuses as "unparsable", is
//       mended first: the line made to go on into them.
int AddToXScreenSaver() {
    const std::string path = FilePath();
    if (path.empty()) {
        std::fprintf(stderr, "terralume: no home folder to hold .xscreensaver\n");
        return 1;
    }
    const std::string shown = options::Echoed(path.c_str());
    std::string text, why;
    bool exists = false;
    if (!ReadFile(path, &text, &exists, &why)) {
        std::fprintf(stderr, "terralume: cannot read %s: %s\n", shown.c_str(), why.c_str());
        return 1;
    }
    // A list the daemon cannot read, as an older recipe wrote it, is
    // mended first; it may hold the entry already.
    std::string repaired;
    const bool mended = RepairDetachedList(text, &repaired);
    const std::string& current = mended ? repaired : text;
    const std::vector<LogicalLine> lines = LogicalLines(PhysicalLines(current));
    const int at = ProgramsLine(lines);
    Hack found;
    const bool listed = at >= 0 && Listed(Hacks(lines[static_cast<size_t>(at)].value), &found);
    if (listed && !mended) {
        std::printf("terralume: %s lists Terralume already%s: %s\n", shown.c_str(),
                    found.enabled ? "" : " (turned off in xscreensaver-settings)",
                    options::Echoed(found.command.c_str()).c_str());
        return 0;
    }

    std::string command;
    if (!listed && !HackCommand(&command, &why)) {
        std::fprintf(stderr, "terralume: %s\n", why.c_str());
        return 1;
    }
    if (!exists) {
        text = "# XScreenSaver's settings. terralume --add-to-xscreensaver made this file to\n"
               "# list Terralume; XScreenSaver adds its own hacks after it.\n";
    }
    const std::string edited = listed ? current : AddEntry(mended ? current : text, command);
    if (!OnlyAdded(text, edited)) {
        std::fprintf(stderr,
                     "terralume: cannot see how to add Terralume to %s safely; add this line "
                     "under its programs: line by hand: %s\\n\\\n",
                     shown.c_str(), EntryLine(command.empty() ? "terralume --root --moon" : command).c_str());
        return 1;
    }
    if (!portable::WriteWholeFile(path.c_str(), edited, &why)) {
        std::fprintf(stderr, "terralume: cannot write %s: %s\n", shown.c_str(), why.c_str());
        return 1;
    }
    if (listed) {
        std::printf("terralume: mended the programs: list of %s, which lists Terralume\n",
                    shown.c_str());
        return 0;
    }
    std::printf("terralume: added Terralume to %s\n", shown.c_str());
    return 0;
}

}  // namespace hosts
