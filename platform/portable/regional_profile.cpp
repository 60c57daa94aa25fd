// regional_profile.cpp - the portable profile: the regional settings of
// the section "intl" (iDate, iTime, sDate, sTime, s1159, s2359) and the
// weekday names, from the LC_TIME locale of the environment (nl_langinfo),
// each absent one taking the caller's default, so the C locale gives the
// defaults; the settings file's [intl] section (settings_file.cpp) overrides
// them.
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"
#include "platform/portable/settings_file.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace portable;

// ---------------------------------------------------------------------------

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
        WarnReadingOnce(CannotRead(path, file.error));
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
    if (!Weekdays.valid || Weekdays.localeKey != key || Weekdays.generation != SettingsGeneration()) {
        const SettingsSnapshot& file = CurrentSettings(SettingsPath());
        const LocaleFormats& locale = EnvironmentLocale();
        Weekdays.valid = true;
        Weekdays.localeKey = key;
        Weekdays.generation = SettingsGeneration();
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
// platform.h: the profile.

namespace plat {

unsigned GetProfileIntA(const char* section, const char* key, int fallback) {
    std::string text;
    long long v = 0;
    if (ProfileValue(section, key, &text)) {
        if (ParseInteger(text, &v) && v >= INT32_MIN && v <= INT32_MAX) {
            return static_cast<unsigned>(static_cast<int>(v));
        }
        WarnReadingOnce(Shown(SettingsPath()) + ": [" + Shown(section) + "] " + Shown(key) + "=" +
                        ShownValue(text) + " is not a number; using the default");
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

