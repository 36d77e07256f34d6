// The support log: where it goes, what it looks like, what never stands in
// it, and that it cannot stop anything.
#include "setup/install/uSetupLog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string TempFolder()
{
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, temp);
    return std::string(temp, n);
}

TEST(SetupLog, OneUtf8FilePerRunInTheTempFolderNamedAfterTheTime)
{
    std::string first, second;
    {
        TSetupLog log;
        TSetupLog again;
        first = log.Path();
        second = again.Path();
        ASSERT_TRUE(log.Writing());
        log.Write("Setup 1.0");
        // Windows-1252 text as the wizard holds it: "geïnstalleerd", "Français".
        log.Write("De componenten worden gedownload en ge\xEFnstalleerd - Fran\xE7" "ais");
    }
    const std::regex name(R"(KORVANT Setup \d{4}-\d\d-\d\d \d\d-\d\d-\d\d( \(2\))?\.log)");
    ASSERT_EQ(first.substr(0, TempFolder().size()), TempFolder());
    EXPECT_TRUE(std::regex_match(first.substr(TempFolder().size()), name)) << first;
    EXPECT_TRUE(std::regex_match(second.substr(TempFolder().size()), name)) << second;
    EXPECT_NE(first, second) << "two runs in one second must not share a file";

    const std::string text = ReadAll(first);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\d\d:\d\d:\d\d\.\d{3} Setup 1\.0\r\n)")) ||
                std::regex_search(text, std::regex(R"(^\xEF\xBB\xBF\d\d:\d\d:\d\d\.\d{3} Setup 1\.0\r\n)")))
        << text;
    EXPECT_NE(text.find("ge\xC3\xAFnstalleerd - Fran\xC3\xA7" "ais\r\n"), std::string::npos) << text;
    DeleteFileA(first.c_str());
    DeleteFileA(second.c_str());
}

TEST(SetupLog, NoPasswordNorCredentialEverStandsInIt)
{
    TSetupLog log;
    log.AddSecret("mirabel ");
    log.AddSecret("s3cret");
    log.Write("unpack with password mirabel  twice mirabel ");
    log.Write("proxy http://jan:s3cret@proxy.example:3128/ and ftp://anna:pw@host");
    log.Write("GET http://127.0.0.1:8707/korvant07/main.zip\r\nHTTP/1.1 200 OK");
    const std::string text = ReadAll(log.Path());
    EXPECT_EQ(text.find("mirabel"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("jan"), std::string::npos) << text;
    EXPECT_EQ(text.find(":pw@"), std::string::npos) << text;
    EXPECT_NE(text.find("unpack with password *** twice ***\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("proxy http://***@proxy.example:3128/ and ftp://***@host\r\n"), std::string::npos) << text;
    // A URL without credentials stays as it is; line breaks stay on one line.
    EXPECT_NE(text.find("GET http://127.0.0.1:8707/korvant07/main.zip | HTTP/1.1 200 OK\r\n"), std::string::npos)
        << text;
    DeleteFileA(log.Path().c_str());
}

TEST(SetupLog, AFolderThatCannotTakeItMeansNoLogAndNothingElse)
{
    TSetupLog log("Q:\\no such folder\\deeper");
    EXPECT_TRUE(log.Path().empty());
    EXPECT_FALSE(log.Writing());
    log.Write("still fine");
    EXPECT_EQ(log.Clean("a\nb"), "a | b");
}

} // namespace
