// settings_file.h - the portable backend's settings file, as its registry
// (registry.cpp) and its regional profile (regional_profile.cpp) read and
// write it: where it is, its lines as last read, the values in them, and the
// warnings a file that cannot be read or written costs. Internal to
// platform/portable/.
#ifndef TERRALUME_PLATFORM_PORTABLE_SETTINGS_FILE_H
#define TERRALUME_PLATFORM_PORTABLE_SETTINGS_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace portable {

constexpr int NotRegularFile = -1;  // a reading failure beside the errno values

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

// The file's path: SetSettingsFile's, else the default place; empty when
// there is no home folder.
std::string SettingsPath();

// The file at path as last read, read again only when it has changed.
const SettingsSnapshot& CurrentSettings(const std::string& path);

// Counts the readings of the file: a cache made from one reading is stale
// when this has moved on.
unsigned SettingsGeneration();

// The file's lines; false with the reason when it cannot be read (ENOENT:
// there is none).
bool ReadSettingsLines(const std::string& path, std::vector<std::string>* lines, int* error);

// The lines written to path as every file is written; false with the reason.
bool WriteSettingsLines(const std::string& path, const std::vector<std::string>& lines, std::string* why);

// Sets key=text among the top-level lines.
void SetTopLevelValue(std::vector<std::string>* lines, const std::string& key, const std::string& text);

// The key of a "key=value" line (its value into value when not null).
std::string LineKey(const std::string& line, std::string* value);

// The section a header line opens.
bool LineSection(const std::string& line, std::string* section);

// The first value of key in section ("" for the top level).
bool FindValue(const std::vector<std::string>& lines, const char* section, const char* key,
               std::string* value);

// Text helpers: ASCII case-blind equality, blanks trimmed, a whole decimal
// integer.
bool EqualNoCase(const std::string& a, const char* b);
std::string Trim(const std::string& s);
bool ParseInteger(const std::string& text, long long* value);

// One warning line on standard error per process for reading the file, and
// one for writing it; SetSettingsFile allows them again.
void WarnReadingOnce(const std::string& message);
void WarnWritingOnce(const std::string& message);

// The texts of the warnings: a path or value shown on one line (a value cut
// to 40 characters), why the file cannot be read, and the two messages.
std::string Shown(const std::string& text, size_t characters = std::string::npos);
std::string ShownValue(const std::string& text);
const char* ReadFailure(int error);
std::string CannotRead(const std::string& path, int error);
std::string CannotSave(const std::string& path, const char* why);

}  // namespace portable

#endif
