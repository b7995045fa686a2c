/*
 * Implements the start-up decisions declared in StartUp.h as plain functions over paths, settings
 * and times, with no shared state. Path helpers (FolderOf, JoinPath, IsFile) serve FindAppPath and
 * the updater swap. JulianDayOf and FormatJulianDay produce the day text that IsUpdateDue later
 * reads back. SwapInNewUpdater calls UpdaterRunsHere before it touches the installed updater.
 */
#include "client/core/StartUp.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/AtomicFile.h"
#include "foundation/Config.h"
#include "foundation/Crc32.h"
#include "foundation/DiskDrive.h"
#include "foundation/Spawn.h"
#include "foundation/URL.h"
#include "foundation/Win32File.h"

using Zorlin::CConfig;
using Zorlin::CString;

namespace {

bool IsFile(const CString& path)
{
    struct stat info;
    return stat(path.GetText(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder part of a path, without its last separator.
CString FolderOf(const CString& path)
{
    // For example "/opt/game/bin" gives "/opt/game", "/run" gives "/", and a name with no slash
    // gives an empty string.
    std::string text = path.GetText();
    size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return CString();
    if (slash == 0)
        return CString("/");
    return CString(text.substr(0, slash).c_str());
}

bool HasSeparator(const CString& path)
{
    return std::string(path.GetText()).find('/') != std::string::npos;
}

CString JoinPath(const CString& folder, const CString& name)
{
    // An empty folder leaves the name relative; a folder already ending in '/' gets no second
    // slash.
    if (folder.IsEmpty())
        return name;
    CString result = folder;
    if (result[result.GetLength() - 1] != '/')
        result.Append('/');
    result.Append(name);
    return result;
}

int IntValue(const CConfig& settings, const char* key)
{
    return atoi(settings.GetValueOr(key, "").GetText());
}

} // namespace

CString FindAppPath(const CString& argv0, const CString& cwd, const char* envName)
{
    // The environment variable wins over argv0 only when it is set and not empty.
    if (envName && *envName) {
        const char* value = getenv(envName);
        if (value && *value)
            return CString(value);
    }
    if (argv0.IsEmpty())
        return CString();
    // A path that is not absolute is first tried against the current folder. Only a bare name is
    // then searched for in PATH.
    if (argv0[0] == '/')
        return FolderOf(argv0);
    CString local = JoinPath(cwd, argv0);
    if (IsFile(local))
        return FolderOf(local);
    // A name with a separator is never looked up in PATH.
    if (HasSeparator(argv0))
        return CString();
    const char* pathList = getenv("PATH");
    std::string path(pathList ? pathList : "");
    size_t start = 0;
    // Splits PATH on ':'. The "<=" also visits the part after the last colon. Empty parts are
    // skipped, and an empty or missing PATH finds nothing.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        CString folder(path.substr(start, end - start).c_str());
        if (!folder.IsEmpty()) {
            CString candidate = JoinPath(folder, argv0);
            // The first PATH folder that holds a regular, runnable file of that name wins.
            if (IsFile(candidate) && access(candidate.GetText(), X_OK) == 0)
                return FolderOf(candidate);
        }
        start = end + 1;
    }
    return CString();
}

CString MakeAbsolutePath(const CString& path, const CString& folder)
{
    if (path.IsEmpty() || path[0] == '/')
        return path;
    return JoinPath(folder, path);
}

bool IsSafeUserName(const CString& name)
{
    if (!Zorlin::CURL::IsPlainName(name))
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        unsigned char c = (unsigned char)name[i];
        // Rejects control characters and DEL wherever they appear in the name.
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    // Blanks at either end would name a folder nobody can tell apart.
    return name[0] != ' ' && name[name.GetLength() - 1] != ' ';
}

CString ChooseUserName(const CString& setuser, const CString& registryUser, const CString& chosenFolder)
{
    // For example setuser empty, registry "guest" and chosen folder "D:\\saves\\chess2\\" gives
    // "D:/saves/chess2" after the slashes are turned and trimmed, then "chess2".
    CString name = setuser.IsEmpty() ? registryUser : setuser;
    std::string folder = chosenFolder.GetText();
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    std::string last = folder.substr(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    if (!last.empty())
        name = last.c_str();
    return IsSafeUserName(name) ? name : CString();
}

CString DefaultUserName(const CString& loginName, time_t now)
{
    CString name = loginName;
    name.Trim();
    // A login of only blanks trims to empty and, with now 1000, gives "user1000".
    if (name.IsEmpty()) {
        name = "user";
        name.AppendFormat("%lld", (long long)now);
    }
    return name;
}

SWindowPlacement ChooseWindowPlacement(CConfig& userSettings, const SRectangle& area, double textScale)
{
    // A work area smaller than the minimum still gets a usable window.
    auto fit = [](int wanted, int room) { return std::max(100, std::min(wanted, room)); };
    // Without saved settings the window goes wherever the window manager puts it, centred.
    SWindowPlacement placement = {true, 0, 0, 0, 0, true};
    if (!userSettings.KeyExists("preferences.window.x")) {
        // The game panel and the status bar's fields grow with the text, so
        // the board and the message keep their room.
        placement.width = fit(int(620 * textScale + 0.5), area.width);
        placement.height = fit(int(520 * textScale + 0.5), area.height);
        return placement;
    }
    placement.defaultPosition = false;
    placement.x = IntValue(userSettings, "preferences.window.x");
    placement.y = IntValue(userSettings, "preferences.window.y");
    placement.width = fit(IntValue(userSettings, "preferences.window.width"), area.width);
    placement.height = fit(IntValue(userSettings, "preferences.window.height"), area.height);
    // Centres whenever the saved rectangle crosses any edge of the work area, after its size has
    // been fitted.
    placement.centre = placement.x + placement.width > area.left + area.width ||
                       placement.y + placement.height > area.top + area.height ||
                       placement.x < area.left || placement.y < area.top;
    return placement;
}

bool IsUpdateDue(const CString& dateText, double nowJulianDay)
{
    CString text = dateText;
    text.Trim();
    if (text.IsEmpty())
        return true;
    char* end = nullptr;
    double last = strtod(text.GetText(), &end);
    // Text that is not a number, or is infinite or NaN, counts as no record, so the check runs.
    if (end == text.GetText() || !std::isfinite(last))
        return true;
    // Compares whole days: last 2460000.7 and now 2460008.2 give 8 days, so the check is due;
    // exactly 7 days is not.
    double days = std::floor(nowJulianDay) - std::floor(last);
    // A day in the future is a clock that went wrong; it must not stop checks.
    return days > 7 || days < 0;
}

CString FormatJulianDay(double julianDay)
{
    CString text;
    // %.16g prints a whole day number of this size in full, without an exponent.
    text.AppendFormat("%.16g", std::floor(julianDay));
    return text;
}

double JulianDayOf(time_t moment)
{
    struct tm local;
    localtime_r(&moment, &local);
    // Days since 1970-01-01 of the local date, then the Julian day of that
    // midnight (2440587.5) plus the time of day.
    struct tm midnight = local;
    // Noon of the local date, read as UTC by timegm and divided by 86400, gives that calendar
    // date's days since 1970 whatever the time zone.
    midnight.tm_hour = 12;
    midnight.tm_min = 0;
    midnight.tm_sec = 0;
    time_t noonUtc = timegm(&midnight);
    double days = std::floor(double(noonUtc) / 86400.0);
    double fraction = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    // For example 06:00 local on the second day after 1970 began gives 2440587.5 + 1 + 0.25 =
    // 2440588.75.
    return 2440587.5 + days + fraction;
}

bool UpdaterRunsHere(const CString& path, int limitMs, CString& reason)
{
    Zorlin::SSpawnOptions options;
    // Without a display it answers on its (silenced) error output, never
    // with a window waiting for a click.
    options.quiet = true;
    options.withoutDisplay = true;
    const Zorlin::SProgramEnd end = Zorlin::RunProgram({path}, options, limitMs);
    if (end.Succeeded())
        return true;
    // Cleared only on failure; a success leaves the caller's reason untouched.
    reason = "";
    if (!end.started)
        reason = end.error;
    else if (end.timedOut)
        reason = "It did not end in time, and was stopped.";
    else if (end.signal != 0)
        reason.AppendFormat("It was ended by signal %d.", end.signal);
    else
        reason.AppendFormat("It ended with status %d.", end.exitCode);
    return false;
}

SUpdaterSwap SwapInNewUpdater(const CString& folder, int probeLimitMs)
{
    SUpdaterSwap swap;
    CString update = JoinPath(folder, "updater.update");
    CString current = JoinPath(folder, "updater");
    CString backup = JoinPath(folder, "updater.bak");
    if (!IsFile(update))
        return swap;
    // Archives keep no modes: the file may not be marked runnable yet.
    chmod(update.GetText(), 0755);
    if (!UpdaterRunsHere(update, probeLimitMs, swap.reason)) {
        // Tried once: a start must not wait on it again.
        unlink(update.GetText());
        swap.result = EUpdaterSwap::kRefused;
        return swap;
    }
    // Only one backup is kept: the previous one goes before the current updater is renamed to it.
    unlink(backup.GetText());
    // Renaming can fail when no updater is installed yet, in which case the copy below still
    // proceeds.
    bool renamed = rename(current.GetText(), backup.GetText()) == 0;
    Zorlin::CWin32File source;
    // The copy is written atomically under the old name and made runnable, so "updater" is never a
    // half-written file.
    bool copied = source.Open(update, Zorlin::CFile::kModeRead) &&
                  Zorlin::WriteFileAtomically(current, source, 0755);
    source.Close();
    if (copied) {
        unlink(update.GetText());
        swap.result = EUpdaterSwap::kSwapped;
        return swap;
    }
    // On failure the update file stays for the next start, and the old updater returns only if it
    // had been moved aside.
    if (renamed)
        rename(backup.GetText(), current.GetText());
    swap.result = EUpdaterSwap::kFailed;
    return swap;
}

CString MakeFileAddress(const CString& fullPath, const char* anchor)
{
    CString path = fullPath;
    path.Replace('\\', '/');
    CString address("file://");
    if (path.IsEmpty() || path[0] != '/')
        address.Append('/');
    for (int i = 0; i < path.GetLength(); ++i) {
        char c = path[i];
        if (c == ' ')
            address.Append("%20");
        else if (c == '%')
            address.Append("%25");
        else if (c == '#')
            address.Append("%23");
        else
            address.Append(c);
    }
    if (anchor && *anchor) {
        address.Append('#');
        address.Append(anchor);
    }
    return address;
}

CString MakeUserIdFrom(const char* seed, unsigned tickCount, unsigned long now)
{
    CString text(seed ? seed : "");
    text.AppendFormat("%u", tickCount);
    CString id;
    // %X has no zero padding, so the identifier's length varies. For example now 0 gives FFFFFFFF
    // as its second half.
    id.AppendFormat("%X%X", (unsigned)Zorlin::Crc32String(text.GetText()), (unsigned)~uint32_t(now));
    return id;
}
