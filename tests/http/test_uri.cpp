#include "http/uNetStack.h"
#include "http/uNetURI.h"

#include <gtest/gtest.h>

namespace {
struct TUriCase {
    const char* Input;
    const char *Protocol, *Username, *Password, *Host, *Port, *Path, *Document, *Params, *Bookmark;
    TNetIPVersion Version;
};
} // namespace

TEST(NetURI, ParsesTheEdgeCases)
{
    const auto v4 = TNetIPVersion::Net_IPv4, v6 = TNetIPVersion::Net_IPv6;
    const TUriCase cases[] = {
        {"http://example/korvant07/setup.zip", "http", "", "", "example", "", "/korvant07/", "setup.zip", "", "", v4},
        {"http://host", "http", "", "", "host", "", "/", "", "", "", v4},
        {"http://jan:geheim@host:8080/a/b.zip?x=1#top", "http", "jan", "geheim", "host", "8080", "/a/", "b.zip", "?x=1", "top", v4},
        {"http://@host/", "http", "", "", "host", "", "/", "", "", "", v4},
        {"http://:pw@host/", "http", "", "", "host", "", "/", "", "", "", v4},
        {"http://host/dir/page?x=a/b", "http", "", "", "host", "", "/dir/", "page", "?x=a/b", "", v4},
        {"http://host/a/b=c/d", "http", "", "", "host", "", "/a/", "b", "=c/d", "", v4},
        {"http://[::1]:81/x", "http", "", "", "::1", "81", "/", "x", "", "", v6},
        {"http:\\\\host\\dir\\f.zip", "http", "", "", "host", "", "/dir/", "f.zip", "", "", v4},
        {"http://host:80/x", "http", "", "", "host", "80", "/", "x", "", "", v4},
        {"https://host:443/x", "https", "", "", "host", "443", "/", "x", "", "", v4},
        {"sub/f.zip", "", "", "", "", "", "sub/", "f.zip", "", "", v4},
        {"http://", "http", "", "", "", "", "/", "", "", "", v4},
        {"http://host/p/doc#frag", "http", "", "", "host", "", "/p/", "doc", "", "frag", v4},
    };
    for (const TUriCase& c : cases) {
        SCOPED_TRACE(c.Input);
        TNetURI uri(c.Input);
        EXPECT_EQ(uri.Protocol(), c.Protocol);
        EXPECT_EQ(uri.Username(), c.Username);
        EXPECT_EQ(uri.Password(), c.Password);
        EXPECT_EQ(uri.Host(), c.Host);
        EXPECT_EQ(uri.Port(), c.Port);
        EXPECT_EQ(uri.Path(), c.Path);
        EXPECT_EQ(uri.Document(), c.Document);
        EXPECT_EQ(uri.Params(), c.Params);
        EXPECT_EQ(uri.Bookmark(), c.Bookmark);
        EXPECT_EQ(uri.IPVersion(), c.Version);
    }
}

TEST(NetURI, BuildsTargetsHostTextAndFullForms)
{
    TNetURI plain("http://example/korvant07/setup.zip");
    EXPECT_EQ(plain.PathAndQuery(), "/korvant07/setup.zip");
    EXPECT_EQ(plain.HostText(), "example");

    TNetURI full("http://jan:geheim@host:8080/a/b.zip?x=1#top");
    EXPECT_EQ(full.HostText(), "host:8080");
    EXPECT_EQ(full.GetFullURI(0), "http://host:8080/a/b.zip?x=1");
    EXPECT_EQ(full.GetFullURI(), "http://jan:geheim@host:8080/a/b.zip?x=1#top");
    EXPECT_EQ(full.GetURI(), "http://host:8080/a/b.zip?x=1");
    EXPECT_EQ(full.URI(), "http://jan:geheim@host:8080/a/b.zip?x=1#top");

    EXPECT_EQ(TNetURI("http://host/a/b=c/d").PathAndQuery(), "/a/b=c/d");
    EXPECT_EQ(TNetURI("http://[::1]:81/x").GetFullURI(), "http://[::1]:81/x");
    EXPECT_EQ(TNetURI("http://host:80/x").GetFullURI(), "http://host/x");
    EXPECT_EQ(TNetURI("http://host:80/x").HostText(), "host");
    EXPECT_EQ(TNetURI("http://host:080/x").HostText(), "host:080");
    EXPECT_EQ(TNetURI("https://host:443/x").GetFullURI(), "https://host:443/x");
}

TEST(NetURI, BuildingWithoutProtocolOrHostFails)
{
    try {
        TNetURI("sub/f.zip").GetFullURI();
        FAIL() << "no exception";
    } catch (const ENetURIException& e) {
        EXPECT_EQ(e.Message(), "Protocol field is empty");
    }
    try {
        TNetURI("http://").GetFullURI();
        FAIL() << "no exception";
    } catch (const ENetURIException& e) {
        EXPECT_EQ(e.Message(), "Host field is empty");
    }
}

TEST(NetURI, MergesPaths)
{
    EXPECT_EQ(TNetURI::MergePaths("/a/b/", "/korvant07/"), "/korvant07/");
    EXPECT_EQ(TNetURI::MergePaths("/a/b/", "c/"), "/a/b/c/");
    EXPECT_EQ(TNetURI::MergePaths("/a/b/", "../c/"), "/a/c/");
    EXPECT_EQ(TNetURI::MergePaths("/a/b/", "./"), "/a/b/");
    EXPECT_EQ(TNetURI::MergePaths("/a/", "../../x/"), "/x/");
    EXPECT_EQ(TNetURI::MergePaths("/a/", ""), "/a/");
}

TEST(NetURI, RefusesBracketedHostsThatAreNoIPv6Address)
{
    const char* const bad[][2] = {
        {"http://[1:2:3:4:5:6:7:8:9]/x", "[1:2:3:4:5:6:7:8:9]"},
        {"http://[1::2::3]/x", "[1::2::3]"},
        {"http://[12345::1]:81/x", "[12345::1]:81"},
        {"http://[::g]/x", "[::g]"},
        {"http://[]/x", "[]"},
        {"http://[::1]junk:81/x", "[::1]junk:81"},
        {"http://[::1/x", "[::1"},
        {"http://x[::1]/x", "x[::1]"},
        {"http://host]:80/x", "host]:80"},
        // Found by fuzzing: a port that is no number made the URL build back
        // to another host.
        {"http://[::1]:[t?:ht", "[::1]:[t?:ht"},
        {"http://[::1]:8x/x", "[::1]:8x"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c[0]);
        try {
            TNetURI uri(c[0]);
            ADD_FAILURE() << "parsed, host " << uri.Host();
        } catch (const ENetURIException& e) {
            EXPECT_EQ(e.Message(), AnsiString("Invalid IPv6 address: ") + c[1]);
        }
    }
    // A failed parse leaves no half-filled fields behind.
    TNetURI uri("http://example/a/b.zip");
    EXPECT_THROW(uri.SetURI("http://[::1::]/x"), ENetURIException);
    EXPECT_EQ(uri.Host(), "");
    EXPECT_EQ(uri.Path(), "");

    TNetURI mapped("http://[::ffff:127.0.0.1]:8080/k/f.zip");
    EXPECT_EQ(mapped.Host(), "::ffff:127.0.0.1");
    EXPECT_EQ(mapped.Port(), "8080");
    EXPECT_EQ(mapped.IPVersion(), TNetIPVersion::Net_IPv6);
    EXPECT_EQ(mapped.HostText(), "[::ffff:127.0.0.1]:8080");
    EXPECT_EQ(TNetURI("http://[1:2:3:4:5:6:7:8]/").Host(), "1:2:3:4:5:6:7:8");
}

TEST(NetAddresses, IPv6LiteralsAreStrictAndBounded)
{
    const char* const good[][2] = {
        {"::", "0:0:0:0:0:0:0:0"},
        {"::1", "0:0:0:0:0:0:0:1"},
        {"1::", "1:0:0:0:0:0:0:0"},
        {"fe80::1:2", "fe80:0:0:0:0:0:1:2"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
        {"ABCD:ef01::FFFF", "abcd:ef01:0:0:0:0:0:ffff"},
        {"0001:02::3", "1:2:0:0:0:0:0:3"},
        {"::ffff:192.168.1.2", "0:0:0:0:0:ffff:c0a8:102"},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(TNetStack::CanonicalIPv6(c[0]), c[1]);
    }
    const char* const bad[] = {
        "", ":", ":::", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17", "1:2:3:4::5:6:7:8",
        "1::2::3", "::1::", "12345::1", "1:2:3:4:5:6:7", ":1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8:", "1::2:",
        "::g", "1:-2::", " ::1", "::1 ", "::1%eth0", "::1.2.3.4:1", "1:2:3:4:5:6:7:1.2.3.4", "::256.1.1.1",
        "::1.2.3", "1.2.3.4", "example",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TNetStack::CanonicalIPv6(text), "");
    }
}
