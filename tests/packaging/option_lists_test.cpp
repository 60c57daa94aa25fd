// option_lists_test.cpp - the program's table of options against the two
// texts that repeat it: terralume.xml, from which xscreensaver-settings
// writes the saver's command line, and the man page; and the wallpaper's
// table of setters against the README's and the man page's lists.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/options.h"
#include "platform/linux/wallpaper.h"

namespace {

// Saver options that xscreensaver-settings has no use for, each with why.
const char* const NotInSettings[] = {
    "help", "version",         // print and exit: no saver runs
    "window", "fullscreen",    // a window of the program's own, for the desktop
    "window-id",               // xscreensaver-settings adds it itself for the preview
    "display",                 // the daemon sets DISPLAY
    "add-to-xscreensaver",     // names the hack in ~/.xscreensaver, where the page is read from
    "cities",                  // a list typed into Cities= of terralume.conf; the page's box shows it
    "no-clouds",               // the clouds box unticked writes nothing: the settings file's Clouds holds
    "clouds-source",           // an address, set in the settings file (CloudsSource)
};

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// What one attribute of the XML adds to the command line.
struct XmlArgument {
    std::string attribute;  // arg, arg-set or arg-unset
    std::string text;
};

// Every arg, arg-set and arg-unset attribute of the XML, in order.
std::vector<XmlArgument> XmlArguments(const std::string& xml) {
    std::vector<XmlArgument> found;
    for (size_t eq = xml.find("=\""); eq != std::string::npos; eq = xml.find("=\"", eq + 1)) {
        size_t start = eq;
        while (start > 0 && (std::isalpha(static_cast<unsigned char>(xml[start - 1])) ||
                             xml[start - 1] == '-')) {
            --start;
        }
        const std::string name = xml.substr(start, eq - start);
        const size_t close = xml.find('"', eq + 2);
        if (close == std::string::npos) break;
        if (name == "arg" || name == "arg-set" || name == "arg-unset") {
            found.push_back({name, xml.substr(eq + 2, close - eq - 2)});
        }
    }
    return found;
}

// The text between open and close after from (npos when there is none), and
// where it ends in end.
std::string Between(const std::string& text, const char* open, const char* close, size_t from,
                    size_t* end) {
    const size_t start = text.find(open, from);
    const size_t stop = start == std::string::npos ? start : text.find(close, start);
    if (stop == std::string::npos) {
        *end = std::string::npos;
        return std::string();
    }
    *end = stop;
    return text.substr(start, stop - start);
}

const options::OptionEntry* Find(const std::vector<options::OptionEntry>& table,
                                 const std::string& name) {
    for (const options::OptionEntry& e : table) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

// The option names (without dashes) in the words of a command line.
std::vector<std::string> OptionNames(const std::vector<std::string>& words) {
    std::vector<std::string> names;
    for (const std::string& w : words) {
        if (w.size() > 1 && w[0] == '-') names.push_back(w.substr(w.compare(0, 2, "--") == 0 ? 2 : 1));
    }
    return names;
}

bool Parses(std::vector<std::string> words, std::string* error) {
    words.insert(words.begin(), "terralume");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    options::CommandLine line;
    return options::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr, &line,
                                     error);
}

TEST(SettingsDescription, EveryOptionItWritesIsASaverOptionOfTheProgram) {
    const std::vector<options::OptionEntry> table = options::OptionTable();
    const std::vector<XmlArgument> arguments = XmlArguments(ReadFile(TERRALUME_XML));
    ASSERT_GE(arguments.size(), 4u);
    std::string command;
    for (const XmlArgument& a : arguments) {
        if (a.attribute == "arg") command += " " + a.text;
    }
    EXPECT_EQ(command, " --root");
    for (const XmlArgument& a : arguments) {
        const std::vector<std::string> words = Words(a.text);
        ASSERT_FALSE(words.empty()) << a.attribute;
        for (const std::string& name : OptionNames(words)) {
            const options::OptionEntry* e = Find(table, name);
            ASSERT_NE(e, nullptr) << a.text << ": the program has no --" << name;
            EXPECT_TRUE(e->saver) << a.text << ": --" << name << " is not a saver option";
            EXPECT_TRUE(e->listed) << a.text << ": --" << name << " is an alias or a no-op";
        }
        // With its value, after the command, as the settings program writes it.
        std::vector<std::string> line = Words(command);
        line.insert(line.end(), words.begin(), words.end());
        std::string error;
        EXPECT_TRUE(Parses(line, &error)) << a.text << ": " << error;
    }
}

TEST(SettingsDescription, EverySaverOptionIsOfferedOrHasNoUseThere) {
    const std::vector<options::OptionEntry> table = options::OptionTable();
    std::set<std::string> offered;
    for (const XmlArgument& a : XmlArguments(ReadFile(TERRALUME_XML))) {
        for (const std::string& name : OptionNames(Words(a.text))) offered.insert(name);
    }
    const std::set<std::string> unused(std::begin(NotInSettings), std::end(NotInSettings));
    for (const options::OptionEntry& e : table) {
        if (!e.saver || !e.listed) continue;
        EXPECT_TRUE(offered.count(e.name) + unused.count(e.name) == 1)
            << "--" << e.name << ": offered by terralume.xml " << offered.count(e.name)
            << " times, listed as of no use there " << unused.count(e.name) << " times";
    }
    for (const std::string& name : unused) {
        const options::OptionEntry* e = Find(table, name);
        EXPECT_TRUE(e != nullptr && e->saver && e->listed) << name << " is no saver option";
    }
}

// The "Show moon" box writes its option in both states (xscreensaver-settings
// writes arg-set when it is ticked and arg-unset when cleared), so the
// choice made there holds whatever the settings file says.
TEST(SettingsDescription, TheMoonBoxWritesAChoiceInEitherState) {
    const std::string xml = ReadFile(TERRALUME_XML);
    size_t end = 0;
    const std::string box = Between(xml, "<boolean id=\"moon\"", "/>", 0, &end);
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> command;
    for (const XmlArgument& a : XmlArguments(xml)) {
        if (a.attribute == "arg") command = Words(a.text);
    }
    struct State { const char* attribute; bool showMoon; };
    for (const State state : {State{"arg-set", true}, State{"arg-unset", false}}) {
        const std::string open = std::string(state.attribute) + "=\"";
        const size_t at = box.find(open);
        ASSERT_NE(at, std::string::npos) << "the box has no " << state.attribute;
        const size_t close = box.find('"', at + open.size());
        std::vector<std::string> words = command;
        for (const std::string& w : Words(box.substr(at + open.size(), close - at - open.size())))
            words.push_back(w);
        words.insert(words.begin(), "terralume");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        options::CommandLine line;
        std::string error;
        ASSERT_TRUE(options::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr,
                                              &line, &error))
            << error;
        EXPECT_EQ(line.showMoon, std::optional<bool>(state.showMoon)) << state.attribute;
    }
}

TEST(SettingsDescription, OneChoiceOfEachSelectIsTheDefaultAndWritesNothing) {
    const std::string xml = ReadFile(TERRALUME_XML);
    int selects = 0;
    size_t end = 0;
    for (std::string body = Between(xml, "<select", "</select>", 0, &end);
         end != std::string::npos; body = Between(xml, "<select", "</select>", end, &end)) {
        ++selects;
        int choices = 0, silent = 0;
        size_t tagEnd = 0;
        for (std::string tag = Between(body, "<option", ">", 0, &tagEnd);
             tagEnd != std::string::npos; tag = Between(body, "<option", ">", tagEnd, &tagEnd)) {
            ++choices;
            if (tag.find("arg-set") == std::string::npos) ++silent;
        }
        // The picture in the classic style, with twilight and city lights,
        // and with twilight lines; 16-colour and monochrome coastlines.
        EXPECT_EQ(choices, 5);
        EXPECT_EQ(silent, 1);
    }
    EXPECT_EQ(selects, 1);
}

// What one control of the page can add to the command line: one
// alternative for each of its states (an empty one for a state that adds
// nothing). A boolean has two states, a select one per option.
std::vector<std::vector<std::string>> ControlStates(const std::string& tag) {
    std::vector<std::vector<std::string>> states;
    auto attribute = [](const std::string& text, const std::string& name) {
        const std::string open = " " + name + "=\"";
        const size_t at = text.find(open);
        if (at == std::string::npos) return std::string();
        const size_t close = text.find('"', at + open.size());
        return text.substr(at + open.size(), close - at - open.size());
    };
    if (tag.compare(0, 8, "<boolean") == 0) {
        states.push_back(Words(attribute(tag, "arg-set")));
        states.push_back(Words(attribute(tag, "arg-unset")));
    } else {
        size_t end = 0;
        for (std::string option = Between(tag, "<option", ">", 0, &end); end != std::string::npos;
             option = Between(tag, "<option", ">", end, &end)) {
            states.push_back(Words(attribute(option, "arg-set")));
        }
    }
    return states;
}

// Each state of each control writes at most one option (with its value):
// xscreensaver-settings 6.06 reads the command line back one option at a
// time, so a choice of two options would not be found again and would be
// lost at the next save. And whatever is chosen, every option written
// changes the picture: no choice asks for what another rules out (the
// twilight lines without the realistic style, the realistic style on the
// coastline map).
TEST(SettingsDescription, EveryChoiceOfThePageWritesOneOptionThatApplies) {
    const std::string xml = ReadFile(TERRALUME_XML);
    std::vector<std::vector<std::vector<std::string>>> controls;
    size_t end = 0;
    for (std::string tag = Between(xml, "<boolean", "/>", 0, &end); end != std::string::npos;
         tag = Between(xml, "<boolean", "/>", end, &end)) {
        controls.push_back(ControlStates(tag));
    }
    for (std::string tag = Between(xml, "<select", "</select>", 0, &end); end != std::string::npos;
         tag = Between(xml, "<select", "</select>", end, &end)) {
        controls.push_back(ControlStates(tag));
    }
    ASSERT_GE(controls.size(), 2u);
    size_t combinations = 1;
    for (const auto& states : controls) {
        for (const std::vector<std::string>& words : states) {
            EXPECT_LE(OptionNames(words).size(), 1u) << "a choice writes several options";
        }
        combinations *= states.size();
    }
    for (size_t n = 0; n < combinations; ++n) {
        std::vector<std::string> words = {"terralume", "--root"};
        size_t rest = n;
        for (const auto& states : controls) {
            const std::vector<std::string>& state = states[rest % states.size()];
            rest /= states.size();
            words.insert(words.end(), state.begin(), state.end());
        }
        std::string shown;
        for (const std::string& w : words) shown += " " + w;
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        options::CommandLine line;
        std::string error;
        ASSERT_TRUE(options::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr,
                                              &line, &error))
            << shown << ": " << error;
        const int depth = line.colours == 1 ? 1 : line.colours == 16 ? 4 : 32;
        const std::vector<std::string> notes = options::NotApplied(line, depth);
        EXPECT_TRUE(notes.empty()) << shown << ": " << (notes.empty() ? "" : notes[0]);
    }
}

// Each mode's --help: lines that fit a terminal of 80 columns, and exactly
// the mode's options that the table lists, each once, from the table.
TEST(Help, EachModeListsItsOwnOptionsOnceInLinesUnder80) {
    struct ModeCase {
        options::Mode mode;
        bool options::OptionEntry::*in;
        const char* usage;
    };
    const ModeCase modes[] = {
        {options::ModeDefault, &options::OptionEntry::saver, "usage: terralume ["},
        {options::ModeInfo, &options::OptionEntry::info, "usage: terralume info "},
        {options::ModeRender, &options::OptionEntry::render, "usage: terralume render "},
        {options::ModeWallpaper, &options::OptionEntry::wallpaper, "usage: terralume wallpaper "},
    };
    for (const ModeCase& m : modes) {
        const std::string help = options::UsageText(m.mode);
        EXPECT_EQ(help.rfind(m.usage, 0), 0u) << help;
        std::multiset<std::string> listed;
        std::istringstream lines(help);
        for (std::string l; std::getline(lines, l);) {
            EXPECT_LT(l.size(), 80u) << m.usage << ": " << l;
            // An option's line: two blanks, its dashes and name.
            if (l.compare(0, 3, "  -") == 0) {
                const size_t name = l.find_first_not_of('-', 2);
                listed.insert(l.substr(name, l.find(' ', name) - name));
            }
        }
        std::multiset<std::string> expected;
        for (const options::OptionEntry& e : options::OptionTable()) {
            if (e.*m.in && e.listed) expected.insert(e.name);
        }
        EXPECT_EQ(listed, expected) << help;
    }
}

// Whether the man page writes option name (without dashes) as an option:
// "\-name" or "\-\-name" in groff, not inside a longer name.
bool ManPageNames(const std::string& page, const std::string& name) {
    std::string groff = "\\-";
    for (char c : name) groff += c == '-' ? std::string("\\-") : std::string(1, c);
    for (size_t at = page.find(groff); at != std::string::npos; at = page.find(groff, at + 1)) {
        const size_t end = at + groff.size();
        const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(page[at - 1]));
        const bool endsWord = end == page.size() ||
                              (!std::isalnum(static_cast<unsigned char>(page[end])) &&
                               page.compare(end, 2, "\\-") != 0);
        if (startsWord && endsWord) return true;
    }
    return false;
}

TEST(ManPage, NamesEveryOptionOfTheTable) {
    const std::string page = ReadFile(TERRALUME_MAN_PAGE);
    for (const options::OptionEntry& e : options::OptionTable()) {
        EXPECT_TRUE(ManPageNames(page, e.name)) << "the man page does not name -" << e.name;
    }
    // The matcher itself: a name inside a longer one does not count.
    EXPECT_FALSE(ManPageNames("\\-\\-no\\-moon", "moon"));
    EXPECT_FALSE(ManPageNames("\\-\\-window\\-id", "window"));
    EXPECT_TRUE(ManPageNames(".B \\-\\-moon\n", "moon"));
}

// The setters' names, in the table's order, as the README's row of
// `--setter NAME` lists them in backticks and the man page's --setter entry
// in .B and .BR lines up to "or any program": the same as the table's, so a desktop added to the
// table is added to both texts.
TEST(SetterLists, TheReadmeAndTheManPageListTheTable) {
    std::vector<std::string> table;
    for (const desktop::SetterRow& row : desktop::Setters()) {
        if (std::string(row.name) != "command") table.push_back(row.name);
    }
    const std::string readme = ReadFile(TERRALUME_README);
    const size_t row = readme.find("| `--setter NAME` |");
    ASSERT_NE(row, std::string::npos);
    const std::string line = readme.substr(row + 19, readme.find('\n', row) - row - 19);
    std::vector<std::string> listed;
    for (size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at + 1)) {
        const size_t end = line.find('`', at + 1);
        listed.push_back(line.substr(at + 1, end - at - 1));
        at = end;
    }
    EXPECT_EQ(listed, table) << line;

    const std::string page = ReadFile(TERRALUME_MAN_PAGE);
    const size_t entry = page.find(".BR \\-\\-setter ");
    ASSERT_NE(entry, std::string::npos);
    const std::string text = page.substr(entry, page.find(".TP", entry) - entry);
    std::vector<std::string> named;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l) && l.compare(0, 6, "or any") != 0;) {
        const std::vector<std::string> w = Words(l);
        if (w.size() >= 2 && (w[0] == ".B" || w[0] == ".BR") && w[1].find('\\') == std::string::npos) {
            named.push_back(w[1]);
        }
    }
    EXPECT_EQ(named, table) << text;
}

}  // namespace
