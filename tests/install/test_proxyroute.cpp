// Which way a download takes when no proxy is typed: the lists Windows and
// configuration scripts give, the bypass list, and the order in which the
// system's answers count. No network: the lookup is the test's.
#include "setup/install/uProxyRoute.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

std::vector<std::string> Texts(const std::vector<TProxyHop>& hops)
{
    std::vector<std::string> texts;
    for (const TProxyHop& hop : hops)
        texts.push_back(hop.Text());
    return texts;
}

using Hops = std::vector<std::string>;

TEST(ProxyList, AScriptsAnswerKeepsItsOrderAndItsDirect)
{
    EXPECT_EQ(Texts(ParseProxyList("PROXY a:1; PROXY b:2; DIRECT", "http")), (Hops{"a:1", "b:2", "DIRECT"}));
    EXPECT_EQ(Texts(ParseProxyList("proxy a:1;PROXY   b:2", "http")), (Hops{"a:1", "b:2"}));
    EXPECT_EQ(Texts(ParseProxyList("DIRECT", "http")), (Hops{"DIRECT"}));
    EXPECT_EQ(Texts(ParseProxyList(" PROXY proxy.corp.example:8080 ; DIRECT ;", "https")),
              (Hops{"proxy.corp.example:8080", "DIRECT"}));
    // A proxy without a port listens on 80; the same one twice is tried once.
    EXPECT_EQ(Texts(ParseProxyList("PROXY a; PROXY a:80; PROXY [::1]:3128", "http")), (Hops{"a:80", "[::1]:3128"}));
    // What this client cannot speak is left out, not mistaken for a proxy.
    EXPECT_EQ(Texts(ParseProxyList("SOCKS s:1080; HTTPS t:443; SOCKS5 u:1; PROXY a:1", "http")), (Hops{"a:1"}));
    EXPECT_TRUE(ParseProxyList("SOCKS s:1080", "http").empty());
}

TEST(ProxyList, WinHttpsAndTheInternetSettingsFormsPickTheURLsScheme)
{
    EXPECT_EQ(Texts(ParseProxyList("a:1;b:2", "http")), (Hops{"a:1", "b:2"}));
    EXPECT_EQ(Texts(ParseProxyList("a:1 b:2", "https")), (Hops{"a:1", "b:2"}));
    EXPECT_EQ(Texts(ParseProxyList("http=a:1;https=b:2;ftp=c:3", "http")), (Hops{"a:1"}));
    EXPECT_EQ(Texts(ParseProxyList("http=a:1;https=b:2;ftp=c:3", "https")), (Hops{"b:2"}));
    EXPECT_TRUE(ParseProxyList("ftp=c:3;socks=d:4", "http").empty());
    EXPECT_EQ(Texts(ParseProxyList("http://a:8080/", "http")), (Hops{"a:8080"}));
    EXPECT_TRUE(ParseProxyList("https://a:8443", "http").empty());
    EXPECT_TRUE(ParseProxyList("", "http").empty());
}

TEST(ProxyList, ABadEntryIsSkippedAndNeverBecomesAnAddress)
{
    for (const char* bad : {"a:0", "a:65536", "a:8x", "a:-1", "a:", "[::1]:", ":80", "u@a:1", "[::1:80", "a:1:2",
                            "a:0000080000", "PROXY a:99999"})
        EXPECT_EQ(Texts(ParseProxyList(std::string(bad) + ";good:3", "http")), (Hops{"good:3"})) << bad;
}

TEST(Bypass, LocalNamesPatternsAndPorts)
{
    EXPECT_TRUE(BypassesProxy("<local>", "http", "intranet", 80));
    EXPECT_FALSE(BypassesProxy("<local>", "http", "intranet.example", 80));
    EXPECT_FALSE(BypassesProxy("<local>", "http", "127.0.0.1", 80));
    EXPECT_FALSE(BypassesProxy("<local>", "http", "::1", 80));

    EXPECT_TRUE(BypassesProxy("*.example.com", "http", "dl.example.com", 80));
    EXPECT_TRUE(BypassesProxy("*.example.com", "http", "DL.Example.COM", 80));
    EXPECT_FALSE(BypassesProxy("*.example.com", "http", "example.com", 80));
    EXPECT_FALSE(BypassesProxy("*.example.com", "http", "dl.example.com.evil", 80));
    EXPECT_TRUE(BypassesProxy("10.*", "http", "10.1.2.3", 80));
    EXPECT_FALSE(BypassesProxy("10.*", "http", "110.1.2.3", 80));
    EXPECT_TRUE(BypassesProxy("127.0.0.1", "http", "127.0.0.1", 8707));

    // A port or a scheme narrows the entry.
    EXPECT_TRUE(BypassesProxy("127.0.0.1:8707", "http", "127.0.0.1", 8707));
    EXPECT_FALSE(BypassesProxy("127.0.0.1:8707", "http", "127.0.0.1", 80));
    EXPECT_TRUE(BypassesProxy("https://dl.example", "https", "dl.example", 443));
    EXPECT_FALSE(BypassesProxy("https://dl.example", "http", "dl.example", 80));

    // Any of the separators Windows writes; nothing in an empty list.
    EXPECT_TRUE(BypassesProxy("a.example, b.example ;c.example", "http", "c.example", 80));
    EXPECT_TRUE(BypassesProxy("a.example, b.example ;c.example", "http", "b.example", 80));
    EXPECT_FALSE(BypassesProxy("", "http", "intranet", 80));
    EXPECT_FALSE(BypassesProxy(";;", "http", "intranet", 80));
}

// Windows as the test wants it: Internet settings, and a script's answer
// per source (none: the source gives nothing).
struct TFakeWindows {
    std::optional<platform::TUserProxySettings> Settings = platform::TUserProxySettings{};
    std::optional<platform::TScriptAnswer> Detected, Scripted;
    std::vector<std::string> Asked;

    platform::TSystemProxyLookup Lookup()
    {
        return {[this] { return Settings; },
                [this](const std::string& url, const platform::TScriptSource& source) {
                    Asked.push_back((source.AutoDetect ? "detect " : "script " + source.Url + " ") + url);
                    return source.AutoDetect ? Detected : Scripted;
                }};
    }
};

const AnsiString Url = "http://dl.example:8707/korvant07/";

TEST(SystemRoute, NothingConfiguredIsDirectAndAsksNoScript)
{
    TFakeWindows windows;
    const TProxyRoute route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_TRUE(route.Direct());
    EXPECT_EQ(route.Text(), "DIRECT");
    EXPECT_TRUE(windows.Asked.empty());

    windows.Settings.reset();
    EXPECT_TRUE(SystemProxyRoute(windows.Lookup(), Url).Direct());
    EXPECT_TRUE(SystemProxyRoute({}, Url).Direct());
}

TEST(SystemRoute, TheTypedProxyOfTheInternetSettingsAndItsBypassList)
{
    TFakeWindows windows;
    windows.Settings->Proxy = "http=proxy:8080;https=secure:8443";
    TProxyRoute route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_EQ(Texts(route.Hops), (Hops{"proxy:8080"}));
    EXPECT_EQ(route.Source, "Internet settings");
    EXPECT_EQ(Texts(SystemProxyRoute(windows.Lookup(), "https://dl.example/korvant07/").Hops), (Hops{"secure:8443"}));

    windows.Settings->Bypass = "<local>;*.example:8707";
    route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_TRUE(route.Direct());
    EXPECT_EQ(route.Source, "Internet settings");
    // Another port of the same host is not in the list.
    EXPECT_FALSE(SystemProxyRoute(windows.Lookup(), "http://dl.example/korvant07/").Direct());
}

TEST(SystemRoute, ALoginWrittenIntoTheSettingsIsNeitherUsedNorRepeated)
{
    TFakeWindows windows;
    windows.Settings->Proxy = "http=user:secret@proxy:8080;https=proxy:8443";
    TProxyRoute route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_TRUE(route.Direct());
    EXPECT_EQ(route.Answer, "http=proxy:8080;https=proxy:8443");

    windows.Settings->AutoConfigUrl = "http://user:secret@wpad.corp/proxy.pac";
    windows.Scripted = platform::TScriptAnswer{"PROXY p:1"};
    route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_EQ(route.Source, "configuration script http://wpad.corp/proxy.pac");
    // WinHTTP itself gets the address as the user wrote it.
    EXPECT_EQ(windows.Asked.back(), "script http://user:secret@wpad.corp/proxy.pac " + Url);
}

TEST(SystemRoute, DetectionComesFirstThenTheScriptThenTheTypedProxy)
{
    TFakeWindows windows;
    windows.Settings->AutoDetect = true;
    windows.Settings->AutoConfigUrl = "http://wpad.corp/proxy.pac";
    windows.Settings->Proxy = "typed:3128";
    windows.Detected = platform::TScriptAnswer{"detected:1;detected:2"};
    windows.Scripted = platform::TScriptAnswer{"scripted:1"};

    TProxyRoute route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_EQ(Texts(route.Hops), (Hops{"detected:1", "detected:2"}));
    EXPECT_EQ(route.Source, "automatic detection");
    EXPECT_EQ(windows.Asked, (std::vector<std::string>{"detect " + Url}));

    windows.Detected.reset();
    windows.Asked.clear();
    route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_EQ(Texts(route.Hops), (Hops{"scripted:1"}));
    EXPECT_EQ(route.Source, "configuration script http://wpad.corp/proxy.pac");
    EXPECT_EQ(windows.Asked, (std::vector<std::string>{"detect " + Url, "script http://wpad.corp/proxy.pac " + Url}));

    windows.Scripted.reset();
    EXPECT_EQ(Texts(SystemProxyRoute(windows.Lookup(), Url).Hops), (Hops{"typed:3128"}));

    // A script that says DIRECT is an answer: the typed proxy is not used.
    windows.Scripted = platform::TScriptAnswer{""};
    route = SystemProxyRoute(windows.Lookup(), Url);
    EXPECT_TRUE(route.Direct());
    EXPECT_EQ(route.Answer, "DIRECT");
}

TEST(SystemRoute, AScriptsAnswerInEitherFormMakesTheSameRoute)
{
    TFakeWindows windows;
    windows.Settings->AutoConfigUrl = "http://pac/";
    for (const char* answer : {"PROXY a:1; PROXY b:2; DIRECT", "a:1;b:2;DIRECT"}) {
        windows.Scripted = platform::TScriptAnswer{answer};
        const TProxyRoute route = SystemProxyRoute(windows.Lookup(), Url);
        EXPECT_EQ(route.Text(), "PROXY a:1; PROXY b:2; DIRECT") << answer;
        EXPECT_FALSE(route.Direct());
    }
}

TEST(SystemProxyQuery, AsksOnceOnItsOwnThreadAndTellsWhenReady)
{
    std::atomic<int> asked{0};
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    platform::TSystemProxyLookup lookup{[&]() -> std::optional<platform::TUserProxySettings> {
                                            ++asked;
                                            elsewhere = std::this_thread::get_id() != self;
                                            platform::TUserProxySettings settings;
                                            settings.Proxy = "p:1";
                                            return settings;
                                        },
                                        nullptr};
    TSystemProxyQuery query(lookup, Url);
    std::atomic<int> told{0};
    query.Start([&] { ++told; });
    const TProxyRoute route = query.Wait(nullptr, 60000);
    EXPECT_EQ(route.Text(), "PROXY p:1");
    query.Start();
    EXPECT_EQ(query.Wait(nullptr, 60000).Text(), "PROXY p:1");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(told, 1);
    // Asked for news once the answer is in: told at once.
    query.Start([&] { ++told; });
    EXPECT_EQ(told, 2);
}

TEST(SystemProxyQuery, AWindowsThatDoesNotAnswerCostsOnlyTheLimitAndACancelEndsTheWait)
{
    std::atomic<bool> release{false};
    platform::TSystemProxyLookup hanging{[&]() -> std::optional<platform::TUserProxySettings> {
                                             while (!release)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                             return platform::TUserProxySettings{};
                                         },
                                         nullptr};
    {
        TSystemProxyQuery query(hanging, Url);
        const TProxyRoute route = query.Wait(nullptr, 200);
        EXPECT_TRUE(route.Direct());
        EXPECT_FALSE(query.Answer());

        struct EStop {};
        int checks = 0;
        EXPECT_THROW(query.Wait(
                         [&] {
                             if (++checks == 3)
                                 throw EStop();
                         },
                         60000),
                     EStop);
        // Gone while its thread still asks: the thread ends on its own.
        query.Start([] { FAIL() << "told after its owner went"; });
    }
    release = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace
