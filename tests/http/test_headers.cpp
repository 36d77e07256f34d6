#include "http/uNetDateTime.h"
#include "http/uNetHeaderInfo.h"
#include "http/uNetHeaderList.h"

#include <gtest/gtest.h>

TEST(NetHeaderList, LooksUpNamesIgnoringCaseAndUnfoldsValues)
{
    TNetHeaderList h;
    h.Add("Content-Length: 10");
    h.Add("content-length: 20");
    h.Add("Server: a");
    h.Add(" b");
    h.Add("X-Flag");
    h.Add("Host: host:8080");
    EXPECT_EQ(h.Values("CONTENT-LENGTH"), "10");
    EXPECT_EQ(h.Names(1), "CONTENT-LENGTH");
    EXPECT_EQ(h.Values("Server"), "a b");
    EXPECT_EQ(h.Names(4), "");
    EXPECT_EQ(h.IndexOfName("X-Flag"), -1);
    EXPECT_EQ(h.IndexOfName(""), -1);
    EXPECT_EQ(h.Values("host"), "host:8080");
    EXPECT_EQ(h.Value(99), "");
}

TEST(NetHeaderList, SettingReplacesInPlaceAppendsAndRemoves)
{
    TNetHeaderList h;
    h.SetValues("Host", "a");
    h.SetValues("Accept", "b");
    h.SetValues("HOST", "c");
    EXPECT_EQ(h.Text(), "HOST: c\r\nAccept: b\r\n");
    h.SetValues("Host", "");
    EXPECT_EQ(h.Text(), "Accept: b\r\n");
    h.SetValues("Host", "d");
    EXPECT_EQ(h.Text(), "Accept: b\r\nHost: d\r\n");
}

TEST(NetHeaderList, ExtractsRepeatedFieldsInOrder)
{
    TNetHeaderList h;
    h.Add("Set-cookie: a=1");
    h.Add("Other: x");
    h.Add("set-cookie: b=2");
    h.Add("SET-COOKIE: c=3");
    TStringList values;
    h.Extract("Set-cookie", &values);
    EXPECT_EQ(values.Text(), "a=1\r\nb=2\r\nc=3\r\n");
    h.Extract("Set-cookie", nullptr);
}

TEST(NetHeaderList, FoldsLongValuesOnlyPastTheFoldLength)
{
    AnsiString agent(200, 'x');
    for (size_t i = 10; i < agent.size(); i += 20)
        agent[i] = ' ';
    TNetHeaderList wide(1024);
    wide.SetValues("User-Agent", agent);
    EXPECT_EQ(wide.Count(), 1);

    TNetHeaderList narrow(78);
    narrow.SetValues("User-Agent", agent);
    ASSERT_GT(narrow.Count(), 1);
    for (int i = 1; i < narrow.Count(); ++i) {
        EXPECT_EQ(narrow[i][0], ' ');
        EXPECT_LE(narrow[i].size(), 80u);
    }
    EXPECT_EQ(narrow.Values("User-Agent"), agent);
    // Breaks fall only outside quotes; a text without break points stays whole.
    TNetHeaderList quoted(20);
    quoted.SetValues("X", "\"a b c d e f g h i j k\" tail");
    EXPECT_EQ(quoted.Text(), "X:\r\n \"a b c d e f g h i j k\"\r\n tail\r\n");
    EXPECT_EQ(quoted.Values("X"), "\"a b c d e f g h i j k\" tail");
    EXPECT_EQ(TNetHeaderList(10).FoldLine(AnsiString(40, 'y')).size(), 1u);
}

TEST(NetHeaderInfo, RequestHeadersComeInTheirFixedOrder)
{
    TNetRequestHeaderInfo request;
    request.Host = "example";
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().Text(), "Host: example\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Korvant Setup)\r\n");

    request.ContentLength = 0;
    request.Pragma = "no-cache";
    request.CustomHeaders().Add("X-One: 1");
    request.CustomHeaders().Add("Host: custom");
    request.ProxyConnection = "keep-alive";
    request.ContentRangeEnd = 99;
    request.ContentRangeInstanceLength = 100;
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().Text(),
              "Content-Length: 0\r\nContent-Range: bytes 0-99/100\r\nPragma: no-cache\r\nX-One: 1\r\nHost: example\r\n"
              "Proxy-Connection: keep-alive\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Korvant Setup)\r\n");
    request.ContentLength = -1;
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().IndexOfName("Content-Length"), -1);
}

TEST(NetHeaderInfo, BasicAuthorizationAndProxyAuthorization)
{
    TNetRequestHeaderInfo request;
    request.BasicAuthentication = true;
    request.Username = "Aladdin";
    request.Password = "open sesame";
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().Values("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

    TNetProxyConnectionInfo proxy;
    TNetHeaderList headers;
    proxy.SetHeaders(headers);
    EXPECT_EQ(headers.Count(), 0);
    proxy.BasicAuthentication = true;
    proxy.ProxyUsername = "u";
    proxy.ProxyPassword = "p";
    proxy.SetHeaders(headers);
    EXPECT_EQ(headers.Values("Proxy-Authorization"), "Basic dTpw");
    proxy.SetProxyServer("other");
    EXPECT_EQ(proxy.Authentication, nullptr);
}

TEST(NetHeaderInfo, ResponseFieldsAreReadFromRawHeaders)
{
    TNetResponseHeaderInfo response;
    EXPECT_EQ(response.ContentType, "text/html");
    response.RawHeaders().Add("Content-Length:  42 ");
    response.RawHeaders().Add("Content-Range: bytes 10-19/100");
    response.RawHeaders().Add("Location: http://x/y");
    response.RawHeaders().Add("WWW-Authenticate: Basic realm=\"a\"");
    response.RawHeaders().Add("WWW-Authenticate: Other");
    response.ProcessHeaders();
    EXPECT_EQ(response.ContentLength, 42);
    EXPECT_TRUE(response.HasContentLength());
    EXPECT_EQ(response.ContentRangeStart, 10u);
    EXPECT_EQ(response.ContentRangeEnd, 19u);
    EXPECT_EQ(response.ContentRangeInstanceLength, 100u);
    EXPECT_EQ(response.Location, "http://x/y");
    EXPECT_EQ(response.WWWAuthenticate.Count(), 2);

    for (const char* bad : {"abc", "", "99999999999", "-5"}) {
        response.RawHeaders().Clear();
        response.RawHeaders().Add(AnsiString("Content-Length: ") + bad);
        response.ProcessHeaders();
        EXPECT_EQ(response.ContentLength, -1) << bad;
        EXPECT_FALSE(response.HasContentLength()) << bad;
    }
}

TEST(NetDateTime, WritesAndReadsHttpDates)
{
    TDateTime d = EncodeDateTime(1994, 11, 6, 8, 49, 37);
    EXPECT_EQ(DateTimeToHttpStr(d), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(DateTimeToHttpStr(EncodeDateTime(2024, 2, 29, 23, 59, 59)), "Thu, 29 Feb 2024 23:59:59 GMT");
    TDateTime a, b, c;
    ASSERT_TRUE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 08:49:37 GMT", a));
    ASSERT_TRUE(HttpStrToLocalDateTime("Sunday, 06-Nov-94 08:49:37 GMT", b));
    ASSERT_TRUE(HttpStrToLocalDateTime("Sun Nov  6 08:49:37 1994", c));
    EXPECT_DOUBLE_EQ(a, b);
    EXPECT_DOUBLE_EQ(a, c);
    TDateTime zoned;
    ASSERT_TRUE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 09:49:37 +0100", zoned));
    EXPECT_NEAR(zoned, a, 1e-9);
    EXPECT_FALSE(HttpStrToLocalDateTime("not a date", a));
}

TEST(NetDateTime, RefusesSignedOrOversizedParts)
{
    TDateTime d = 0;
    // A signed hour was read as a time before midnight, or overflowed (the
    // second case is what the date fuzzer found; its input is in the corpus).
    EXPECT_FALSE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 -1:30:00 GMT", d));
    EXPECT_FALSE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 -1821689629:00 GMT", d));
    EXPECT_FALSE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 08:+49:37 GMT", d));
    EXPECT_FALSE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 008:49:37 GMT", d));
    EXPECT_FALSE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 08:49:37:12 GMT", d));
    EXPECT_FALSE(HttpStrToLocalDateTime("Sun, +6 Nov 1994 08:49:37 GMT", d));
    EXPECT_FALSE(HttpStrToLocalDateTime("Sun, 06 Nov 99999 08:49:37 GMT", d));
    TDateTime short_ = 0, full = 0;
    ASSERT_TRUE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 8:49 GMT", short_));
    ASSERT_TRUE(HttpStrToLocalDateTime("Sun, 06 Nov 1994 08:49:00 GMT", full));
    EXPECT_DOUBLE_EQ(short_, full);
}
