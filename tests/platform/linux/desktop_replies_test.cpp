// desktop_replies_test.cpp - what the wallpaper does with a desktop's reply
// that a real desktop never gives: sway's IPC served by a fake of the
// test's own (tests/lib/fake_sway.cpp) with a field of the wrong JSON
// type, a number no monitor has, a name sway's commands cannot carry, a
// reply a byte at a time; and KDE Plasma's screen lines out of range. Each
// is refused with a line saying what, and nothing of it is used.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "fake_sway.h"
#include "platform/linux/wallpaper.h"

namespace {

using namespace desktop;

std::string SocketPath() { return "/tmp/terralume-fake-sway." + std::to_string(getpid()) + ".sock"; }

// An output of get_outputs with one member replaced.
std::string Output(const std::string& member) {
    std::string o = R"({"name":"HEADLESS-1","active":true,"scale":1.0,"transform":"normal",)"
                    R"("rect":{"x":0,"y":0,"width":800,"height":600},)"
                    R"("current_mode":{"width":800,"height":600}})";
    if (member.empty()) return "[" + o + "]";
    const std::string key = member.substr(0, member.find(':'));
    const size_t at = o.find(key);
    size_t end = at + key.size() + 1;
    int depth = 0;
    for (; end < o.size(); ++end) {
        if (o[end] == '{') ++depth;
        if (o[end] == '}') {
            if (depth == 0) break;
            --depth;
        }
        if (o[end] == ',' && depth == 0) break;
    }
    return "[" + o.substr(0, at) + member + o.substr(end) + "]";
}

struct SwayFake {
    explicit SwayFake(const fake::SwayReplies& replies) {
        setenv("SWAYSOCK", SocketPath().c_str(), 1);
        started = fake::FakeSwayStart(SocketPath(), replies);
    }
    ~SwayFake() {
        SwaySource()->close();
        fake::FakeSwayStop();
        unlink(SocketPath().c_str());
    }
    bool started = false;
};

TEST(SwayReplies, OutputsOfTheWrongTypeOrOutOfRangeAreRefused) {
    const struct {
        std::string member;   // replaces the member of that name in a good output
        const char* said;     // in the error
    } cases[] = {
        {R"("active":"yes")", "\"active\" is not true or false"},
        {R"("rect":5)", "\"rect\" is not an object"},
        {R"("scale":"2")", "\"scale\" is not a number"},
        {R"("transform":90)", "\"transform\" is not a string"},
        {R"("name":7)", "\"name\" is not a string"},
        {R"("current_mode":{"width":"800","height":600})", "\"width\" is not a number"},
        {R"("scale":1e300)", "\"scale\" is out of range"},
        {R"("current_mode":{"width":1e20,"height":600})", "\"width\" is out of range"},
        {R"("rect":{"x":1e300,"y":0,"width":800,"height":600})", "\"x\" is out of range"},
        {R"("rect":{"x":0,"y":-1e300,"width":800,"height":600})", "\"y\" is out of range"},
        {R"("current_mode":{"width":800,"height":-1})", "\"height\" is out of range"},
    };
    for (const auto& c : cases) {
        fake::SwayReplies replies;
        replies.outputs = Output(c.member);
        SwayFake sway(replies);
        ASSERT_TRUE(sway.started);
        std::string error;
        ASSERT_TRUE(SwaySource()->open(&error)) << error;
        MonitorReading reading;
        EXPECT_FALSE(SwaySource()->monitors(&reading, &error)) << c.member;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.member << ": " << error;
        EXPECT_TRUE(reading.monitors.empty()) << c.member;
    }
    // The good output itself is read.
    fake::SwayReplies replies;
    replies.outputs = Output("");
    SwayFake sway(replies);
    std::string error;
    ASSERT_TRUE(SwaySource()->open(&error)) << error;
    MonitorReading reading;
    ASSERT_TRUE(SwaySource()->monitors(&reading, &error)) << error;
    ASSERT_EQ(reading.monitors.size(), 1u);
    EXPECT_EQ(reading.monitors[0].width, 800);
}

Picture PictureOf(const std::string& output) {
    Picture p;
    p.path = "/tmp/terralume-test/" + std::string("HEADLESS-1.1.png");
    p.target.name = "x";
    Monitor m;
    m.name = output;
    m.width = 800;
    m.height = 600;
    p.target.monitors.push_back(m);
    return p;
}

TEST(SwayReplies, CommandResultsOfTheWrongTypeAndNamesACommandCannotCarry) {
    const struct {
        std::string reply;     // run_command's
        std::string output;    // the picture's output
        const char* said;      // in the error
        bool sent;             // a command reached sway
    } cases[] = {
        {R"([{"success":"yes"}])", "HEADLESS-1", "\"success\" is not true or false", true},
        {R"([{"success":false,"error":5}])", "HEADLESS-1", "\"error\" is not a string", true},
        {R"([{"success":false,"error":"no such output"}])", "HEADLESS-1", "no such output", true},
        {R"({"success":true})", "HEADLESS-1", "not a JSON array", true},
        {R"([])", "HEADLESS-1", "not a JSON array", true},
        {R"([{}])", "HEADLESS-1", "has no \"success\"", true},
        {R"([{"success":true}])", "HEAD\"LESS", "cannot be put in a sway command", false},
        {R"([{"success":true}])", "HEAD\nLESS", "cannot be put in a sway command", false},
        {R"([{"success":true}])", "HEAD;LESS", "cannot be put in a sway command", false},
        {R"([{"success":true}])", "HEAD$LESS", "cannot be put in a sway command", false},
    };
    for (const auto& c : cases) {
        fake::SwayReplies replies;
        replies.outputs = Output("");
        replies.command = c.reply;
        SwayFake sway(replies);
        ASSERT_TRUE(sway.started);
        std::string error;
        ASSERT_TRUE(SwaySource()->open(&error)) << error;
        std::vector<Picture> pictures = {PictureOf(c.output)};
        EXPECT_FALSE(SwaySet(&pictures, Settings{}, &error)) << c.reply << " " << c.output;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.reply << ": " << error;
        EXPECT_FALSE(pictures[0].taken) << c.reply;
        EXPECT_EQ(!fake::FakeSwayCommands().empty(), c.sent) << fake::FakeSwayCommands();
    }
}

TEST(SwayReplies, OneLimitForTheWholeReply) {
    // get_outputs' reply of some 250 bytes, a byte every second: its last
    // byte would come after minutes; the limit is for the whole message,
    // not for each read.
    fake::SwayReplies replies;
    replies.outputs = Output("");
    replies.trickleMs = 1000;
    SwayFake sway(replies);
    ASSERT_TRUE(sway.started);
    std::string error;
    ASSERT_TRUE(SwaySource()->open(&error)) << error;
    const auto start = std::chrono::steady_clock::now();
    MonitorReading reading;
    EXPECT_FALSE(SwaySource()->monitors(&reading, &error));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60) << "a reply a byte a second held the reading " << seconds << " s";
    EXPECT_NE(error.find("does not answer"), std::string::npos) << error;
}

TEST(KdeReplies, ScreenLinesOutOfRangeAreNotScreens) {
    const char* lines[] = {
        "0 1e300 0 1920 1080", "0 0 -1e300 1920 1080", "0 0 0 1e300 1080", "0 0 0 1920 nan",
        "0 inf 0 1920 1080",   "0 0 0 65537 1080",     "0 2000000 0 1920 1080",
    };
    for (const char* line : lines) {
        std::vector<Monitor> monitors;
        EXPECT_FALSE(ParseKdeScreens(line, &monitors)) << line;
    }
    std::vector<Monitor> monitors;
    EXPECT_TRUE(ParseKdeScreens("0 -1920 0 1920 1080", &monitors));
}

}  // namespace
