// desktop_bus_test.cpp - the desktops the wallpaper reaches over the
// session bus, answering as the real ones never do, from fakes of
// tests/lib/fake_bus.cpp on a bus of the test's own: a dconf writer that
// fails or never answers, xfconf failing the second of two monitors,
// Mutter giving a monitor numbers out of range. Each is a failure said in
// one line, within one limit, and a picture a desktop was told about is
// kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "fake_bus.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/wallpaper.h"

namespace {

using namespace desktop;

// The bus, and a home of the test's own for dconf's files, before GLib
// looks for either.
class PrivateBus : public ::testing::Environment {
public:
    void SetUp() override {
        char folder[] = "/tmp/terralume-bus-test.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home = folder;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "dconf", 1);
        std::string why;
        ASSERT_TRUE(fake::StartPrivateBus(&why)) << why;
    }
    void TearDown() override {
        fake::StopPrivateBus();
        std::string command = "rm -rf '" + home + "'";
        (void)!std::system(command.c_str());
    }
    std::string home;
};
const auto* const Bus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* DconfWriterXml = R"(<node><interface name="ca.desrt.dconf.Writer">
  <method name="Init"/>
  <method name="Change"><arg direction="in" type="ay" name="blob"/><arg direction="out" type="s" name="tag"/></method>
  <signal name="Notify"><arg type="s" name="prefix"/><arg type="as" name="changes"/><arg type="s" name="tag"/></signal>
</interface></node>)";

TEST(DconfWriter, AFailingOrSilentWriterIsAFailureWithinOneLimit) {
    const struct {
        const char* name;
        fake::Answer answer;
        const char* said;   // in the error
    } cases[] = {
        {"an error", {nullptr, "org.freedesktop.DBus.Error.Failed", "the disk is full", false}, "the disk is full"},
        {"no answer", {nullptr, "", "", true}, "dconf did not answer within 10 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fake::Answer answer = c.answer;
        ASSERT_TRUE(fake::StartService("ca.desrt.dconf", "/ca/desrt/dconf/Writer/user", DconfWriterXml,
                                       [answer](const std::string& method, GVariant*) {
                                           if (method == "Init") return fake::Answer{g_variant_new("()")};
                                           return answer;
                                       }));
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool written = GsettingsWrite(
            "org.gnome.desktop.background",
            {{"picture-uri", std::string("file:///tmp/") + (c.answer.never ? "silent" : "failing") + ".png"}}, true,
            &error);
        const double took = SecondsSince(start);
        fake::StopService();
        EXPECT_FALSE(written);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_GE(fake::ServiceCalls("Change"), 1);
        // dconf's own limit is 25 s a call; the write's is one for all.
        EXPECT_LT(took, 25) << "the write waited " << took << " s for a writer that never answers";
    }
}

const char* XfconfXml = R"(<node><interface name="org.xfce.Xfconf">
  <method name="GetAllProperties"><arg direction="in" type="s"/><arg direction="in" type="s"/>
    <arg direction="out" type="a{sv}"/></method>
  <method name="SetProperty"><arg direction="in" type="s"/><arg direction="in" type="s"/>
    <arg direction="in" type="v"/></method>
</interface></node>)";

Picture PictureFor(const std::string& name, const std::string& path) {
    Picture p;
    p.path = path;
    p.target.width = 64;
    p.target.height = 32;
    Monitor m;
    m.name = name;
    m.width = 64;
    m.height = 32;
    p.target.monitors.push_back(m);
    return p;
}

TEST(Xfconf, APictureXfconfWasToldAboutIsTakenWhenALaterMonitorFails) {
    ASSERT_TRUE(fake::StartService(
        "org.xfce.Xfconf", "/org/xfce/Xfconf", XfconfXml, [](const std::string& method, GVariant*) {
            if (method == "GetAllProperties") {
                return fake::Answer{g_variant_new_parsed(
                    "({'/backdrop/screen0/monitorL/workspace0/last-image': <''>,"
                    "  '/backdrop/screen0/monitorR/workspace0/last-image': <''>},)")};
            }
            // The first monitor's property is set, the second's fails.
            if (fake::ServiceCalls("SetProperty") == 1) return fake::Answer{g_variant_new("()")};
            return fake::Answer{nullptr, "org.xfce.Xfconf.Error.InternalError", "the channel is locked"};
        }));
    std::vector<Picture> pictures = {PictureFor("L", "/tmp/L.1.png"), PictureFor("R", "/tmp/R.1.png")};
    std::string error;
    EXPECT_FALSE(XfceSet(&pictures, Settings{}, &error));
    fake::StopService();
    EXPECT_NE(error.find("the channel is locked"), std::string::npos) << error;
    EXPECT_TRUE(pictures[0].taken) << "xfconf names L's picture: it must stay";
    EXPECT_FALSE(pictures[1].taken);
}

const char* MutterXml = R"xml(<node><interface name="org.gnome.Mutter.DisplayConfig">
  <method name="GetCurrentState"><arg direction="out" type="u"/>
    <arg direction="out" type="a((ssss)a(siiddada{sv})a{sv})"/>
    <arg direction="out" type="a(iiduba(ssss)a{sv})"/><arg direction="out" type="a{sv}"/></method>
</interface></node>)xml";

// GetCurrentState's reply for one monitor DP-1 of that mode, place and scale.
std::string MutterState(const std::string& width, const std::string& x, const std::string& scale) {
    return "(uint32 1, [(('DP-1', 'v', 'p', 's'), [('m', " + width + ", 1080, 60.0, 1.0, [1.0],"
           " {'is-current': <true>})], @a{sv} {})], [(" + x + ", 0, " + scale + ", uint32 0, true,"
           " [('DP-1', 'v', 'p', 's')], @a{sv} {})], {'layout-mode': <uint32 1>})";
}

TEST(Mutter, MonitorsOutOfRangeAreRefused) {
    const struct {
        const char* name;
        std::string width, x, scale;
        bool read;
    } cases[] = {
        {"as it is", "1920", "0", "1.0", true},
        {"a mode 100000 wide", "100000", "0", "1.0", false},
        {"a mode -5 wide", "-5", "0", "1.0", false},
        {"at x 2147483647", "1920", "2147483647", "1.0", false},
        {"at scale 1e300", "1920", "0", "1e300", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string state = MutterState(c.width, c.x, c.scale);
        ASSERT_TRUE(fake::StartService("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                       MutterXml, [state](const std::string&, GVariant*) {
                                           return fake::Answer{g_variant_new_parsed(state.c_str())};
                                       }));
        std::string error;
        ASSERT_TRUE(MutterSource()->open(&error)) << error;
        MonitorReading reading;
        const bool read = MutterSource()->monitors(&reading, &error);
        fake::StopService();
        EXPECT_EQ(read, c.read) << error;
        if (c.read) {
            ASSERT_EQ(reading.monitors.size(), 1u);
            EXPECT_EQ(reading.monitors[0].width, 1920);
        } else {
            EXPECT_NE(error.find("out of range"), std::string::npos) << error;
            EXPECT_TRUE(reading.monitors.empty());
        }
    }
}

}  // namespace
