#include "setup/install/uSetupLog.h"

#include "platform/uDrives.h"
#include "platform/uSystem.h"
#include "platform/uSystemInfo.h"

#include <cstdio>

namespace {

// Enough for a second run in the same second, not a loop without end.
constexpr int MaxNameTries = 20;

AnsiString TwoDigits(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

AnsiString FileNameFor(const platform::TLocalTime& t, int attempt)
{
    AnsiString name = "KORVANT Setup " + std::to_string(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day) +
                      " " + TwoDigits(t.Hour) + "-" + TwoDigits(t.Minute) + "-" + TwoDigits(t.Second);
    if (attempt > 1)
        name += " (" + std::to_string(attempt) + ")";
    return name + ".log";
}

// "scheme://user:secret@host" -> "scheme://***@host", wherever it stands.
AnsiString MaskUrlCredentials(AnsiString text)
{
    std::size_t from = 0;
    for (;;) {
        std::size_t scheme = text.find("://", from);
        if (scheme == AnsiString::npos)
            return text;
        std::size_t start = scheme + 3;
        std::size_t end = text.find_first_of("/ \t\"'", start);
        if (end == AnsiString::npos)
            end = text.size();
        std::size_t at = text.rfind('@', end);
        if (at != AnsiString::npos && at >= start && at < end) {
            text.replace(start, at - start, TSetupLog::Mask);
            end = start + std::char_traits<char>::length(TSetupLog::Mask) + 1;
        }
        from = end;
    }
}

} // namespace

TSetupLog::TSetupLog(const AnsiString& folder)
{
    AnsiString where = folder.empty() ? platform::TempPath() : folder;
    if (where.empty())
        return;
    if (where.back() != '\\')
        where += '\\';
    const platform::TLocalTime now = platform::LocalTimeNow();
    for (int attempt = 1; attempt <= MaxNameTries && !FFile; ++attempt) {
        AnsiString path = where + FileNameFor(now, attempt);
        FFile = platform::CreateNewSharedFile(path);
        if (FFile)
            FPath = path;
        else if (!platform::FileExists(path))
            break; // the folder cannot take it; another name will not help
    }
    if (FFile)
        WriteRaw("\xEF\xBB\xBF"); // so that every editor reads it as UTF-8
}

TSetupLog::TSetupLog(const TNamedFile& file)
{
    constexpr unsigned ShareRead = 1; // FILE_SHARE_READ: readable while it is written
    FFile = platform::OpenFile(file.Path, true, ShareRead, platform::TCreateDisposition::OpenExisting);
    if (FFile && platform::SeekFile(FFile.Get(), 0, 2) >= 0) {
        FPath = file.Path;
        return;
    }
    FFile = platform::OpenFile(file.Path, true, ShareRead, platform::TCreateDisposition::CreateAlways);
    if (!FFile)
        return;
    FPath = file.Path;
    WriteRaw("\xEF\xBB\xBF");
}

bool TSetupLog::Writing() const
{
    std::lock_guard lock(FLock);
    return FFile && !FBroken;
}

void TSetupLog::AddSecret(const AnsiString& secret)
{
    std::lock_guard lock(FLock);
    if (!secret.empty())
        FSecrets.push_back(secret);
}

AnsiString TSetupLog::Clean(const AnsiString& line) const
{
    AnsiString text = line;
    for (const AnsiString& secret : FSecrets)
        for (std::size_t at = text.find(secret); at != AnsiString::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), Mask);
    text = MaskUrlCredentials(text);
    AnsiString joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            joined += " | ";
        } else {
            joined += text[i];
        }
    }
    return joined;
}

void TSetupLog::Write(const AnsiString& line)
{
    try {
        const platform::TLocalTime t = platform::LocalTimeNow();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", t.Hour, t.Minute, t.Second, t.Milliseconds);
        std::lock_guard lock(FLock);
        if (!FFile || FBroken)
            return;
        WriteRaw(stamp + WideToUtf8(AnsiToWide(Clean(line))) + "\r\n");
    } catch (...) {
        // Out of memory while logging: the installation goes on without it.
    }
}

void TSetupLog::WriteRaw(const std::string& utf8)
{
    std::uint32_t done = 0;
    if (!platform::WriteFile(FFile.Get(), utf8.data(), static_cast<std::uint32_t>(utf8.size()), done) ||
        done != utf8.size())
        FBroken = true; // a full disk: no half lines after this one
}
