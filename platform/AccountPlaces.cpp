/*
 * Decides which home, settings folder and data folder the process may use. A folder is accepted
 * only when it and each existing folder on its path pass ownership and mode checks against the
 * account's uid. DecideAccountPlaces builds ordered candidates from HOME, the XDG variables and
 * the password database's home. Choose takes the first that CheckPlace accepts and records a note
 * for each one refused. AccountPlaces caches the decision under g_placesLock and redoes it
 * whenever the facts read from the environment differ. PointEnvironmentAtAccountPlaces rewrites
 * HOME, unsets XDG folders judged foreign and stores the given places as the cached decision.
 */
#include "platform/AccountPlaces.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using Zorlin::CString;

namespace {

// kOwn means usable, kForeign means owned or writable by others or not inspectable, and kNotFolder
// means a path component is not a directory.
enum class EVerdict { kOwn, kForeign, kNotFolder };

struct SVerdict {
    EVerdict verdict = EVerdict::kOwn;
    CString why;
};

// Collapses repeated '/' and drops trailing ones but keeps a lone "/": "//home//me/" becomes
// "/home/me". "." and ".." are left as they are.
std::string Normal(const CString& path)
{
    std::string out;
    for (const char* c = path.GetText(); *c; ++c)
        if (*c != '/' || out.empty() || out.back() != '/')
            out += *c;
    // Keeps size > 1 so that "/" itself survives.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool Absolute(const CString& path)
{
    return path.GetLength() > 0 && path[0] == '/';
}

// True only when path lies strictly below folder by whole components: "/home" is above "/home/me"
// but not "/homes". "/" is above any longer path.
bool IsAbove(const std::string& folder, const std::string& path)
{
    return !path.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

// Whether path is the account's to write below. Base and what lies below
// it must be the account's; above it, a folder of the account's own or of
// root's, and one of root's that others may write must keep them from
// renaming what is not theirs (sticky). The mode of a folder the account
// owns is its own business, and the folders above the home the password
// database names are the system's arrangement. What is missing would be
// made by this account.
SVerdict CheckPlace(const std::string& base, const std::string& path, const SAccountFacts& facts)
{
    // For "/home/me/.config" the walk is "/", "/home", "/home/me", "/home/me/.config", from the
    // root downward.
    std::vector<std::string> prefixes{"/"};
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        prefixes.push_back(path.substr(0, slash));
    if (path != "/")
        prefixes.push_back(path);
    // An unset or relative database home becomes empty, and IsAbove never matches an empty path.
    const std::string accountHome = Absolute(facts.accountHome) ? Normal(facts.accountHome) : std::string();
    for (const std::string& prefix : prefixes) {
        // Folders above the database home are skipped: they are the system's arrangement.
        if (IsAbove(prefix, accountHome))
            continue;
        struct stat info;
        if (stat(prefix.c_str(), &info) != 0) {
            // A missing folder ends the walk, since the account would create it and all below. Any
            // other stat failure rejects the path.
            if (errno == ENOENT)
                break;
            return {EVerdict::kForeign, CString((prefix + " cannot be looked into").c_str())};
        }
        if (!S_ISDIR(info.st_mode))
            return {EVerdict::kNotFolder, CString((prefix + " is not a folder").c_str())};
        // Folders the account owns pass whatever their mode.
        if (info.st_uid == facts.uid)
            continue;
        // Another owner is allowed only for root and only strictly above base. Because the
        // candidate's path starts with its base, base and everything below must be the account's.
        if (prefix.size() >= base.size() || info.st_uid != 0)
            return {EVerdict::kForeign, CString((prefix + " belongs to another account").c_str())};
        // A root folder writable by group or others passes only with the sticky bit set.
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
            return {EVerdict::kForeign, CString((prefix + " can be changed by other accounts").c_str())};
    }
    return SVerdict();
}

// One place to try: base is the folder that must be the account's from there down, and path is the
// folder wanted at or below it.
struct SCandidate {
    std::string base;
    std::string path;
    const char* named;  // what named it, for the log
};

// The first candidate that is the account's; where made, one in the way
// of a file is taken too, so that its making fails and is told by its name.
CString Choose(const std::vector<SCandidate>& candidates, const SAccountFacts& facts, const char* what,
               std::vector<CString>& notes, bool made, const std::vector<std::string>& within = {})
{
    std::vector<std::string> tried;
    for (const SCandidate& candidate : candidates) {
        // An empty base (unset or relative variable, or no chosen home) is skipped. A path already
        // tried is skipped too, so HOME equal to the database home is checked and noted once.
        if (candidate.base.empty() || std::find(tried.begin(), tried.end(), candidate.path) != tried.end())
            continue;
        tried.push_back(candidate.path);
        SVerdict verdict = CheckPlace(candidate.base, candidate.path, facts);
        // Each named subfolder is checked in turn while the verdict stays kOwn; the first refusal
        // is kept.
        for (const std::string& inside : within)
            if (verdict.verdict == EVerdict::kOwn)
                verdict = CheckPlace(candidate.base, candidate.path + "/" + inside, facts);
        // For folders to be made, a file in the way is accepted, so that creating it fails with
        // that path in the error.
        if (verdict.verdict == EVerdict::kOwn || (made && verdict.verdict == EVerdict::kNotFolder))
            return CString(candidate.path.c_str());
        CString note;
        note.AppendFormat("The %s %s (%s) is not used: %s.", what, candidate.path.c_str(), candidate.named,
                          verdict.why.GetText());
        notes.push_back(note);
    }
    return CString();
}

} // namespace

SAccountPlaces DecideAccountPlaces(const SAccountFacts& facts)
{
    SAccountPlaces places;
    // Relative or empty values become empty bases, which Choose skips.
    const std::string home = Absolute(facts.home) ? Normal(facts.home) : std::string();
    const std::string account = Absolute(facts.accountHome) ? Normal(facts.accountHome) : std::string();
    places.home = Choose({{home, home, "HOME"}, {account, account, "the account's home"}}, facts,
                         "home", places.notes, false);
    // The chosen home, or empty if none was accepted; then its candidates below are skipped.
    const std::string own = Normal(places.home);
    const std::string config = Absolute(facts.configHome) ? Normal(facts.configHome) : std::string();
    const std::string data = Absolute(facts.dataHome) ? Normal(facts.dataHome) : std::string();
    // Joins without doubling the root's slash: below("/", ".config") gives "/.config". An empty
    // folder gives an empty path.
    const auto below = [](const std::string& folder, const char* name) {
        return folder.empty() ? std::string() : (folder == "/" ? "" : folder) + "/" + name;
    };
    // A missing settings folder is not fatal; only its note is kept.
    places.configFolder = Choose({{config, config, "XDG_CONFIG_HOME"},
                                  {own, below(own, ".config"), "the home's"},
                                  {account, below(account, ".config"), "the account's home's"}},
                                 facts, "settings folder", places.notes, true);
    // The data folder's "users" subfolder must pass the same check as the folder.
    places.dataFolder = Choose({{data, below(data, "rookwell"), "XDG_DATA_HOME"},
                                {own, below(own, ".local/share/rookwell"), "the home's"},
                                {account, below(account, ".local/share/rookwell"), "the account's home's"}},
                               facts, "data folder", places.notes, true, {"users"});
    // Only a missing data folder sets problem: the sentence, then every note on its own line.
    if (places.dataFolder.IsEmpty()) {
        places.problem = "No folder of this account can hold its games and settings.";
        for (const CString& note : places.notes)
            places.problem += CString("\n") + note;
    }
    return places;
}

SAccountFacts AccountFactsOfThisProcess()
{
    SAccountFacts facts;
    const auto variable = [](const char* name) {
        const char* value = getenv(name);
        return CString(value ? value : "");
    };
    facts.home = variable("HOME");
    facts.configHome = variable("XDG_CONFIG_HOME");
    facts.dataHome = variable("XDG_DATA_HOME");
    facts.uid = unsigned(getuid());
    // If getpwuid_r fails or finds no entry, accountHome stays empty and only the environment's
    // places can be chosen.
    std::vector<char> buffer(16384);
    struct passwd entry, *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return facts;
    facts.accountHome = CString(found->pw_dir ? found->pw_dir : "");
    return facts;
}

namespace {

// Guards g_decided, g_facts and g_places, which AccountPlaces and PointEnvironmentAtAccountPlaces
// both read and write.
std::mutex g_placesLock;
bool g_decided = false;
SAccountFacts g_facts;
SAccountPlaces g_places;

// Cache key: every field that DecideAccountPlaces reads.
bool SameFacts(const SAccountFacts& a, const SAccountFacts& b)
{
    return a.home == b.home && a.configHome == b.configHome && a.dataHome == b.dataHome &&
           a.accountHome == b.accountHome && a.uid == b.uid;
}

} // namespace

SAccountPlaces AccountPlaces()
{
    const SAccountFacts facts = AccountFactsOfThisProcess();
    std::lock_guard<std::mutex> hold(g_placesLock);
    // Facts are read outside the lock. Any change, such as a new HOME, forces a fresh decision.
    if (!g_decided || !SameFacts(facts, g_facts)) {
        g_places = DecideAccountPlaces(facts);
        g_facts = facts;
        g_decided = true;
    }
    return g_places;
}

bool PointEnvironmentAtAccountPlaces(const SAccountPlaces& places)
{
    bool changed = false;
    const char* home = getenv("HOME");
    // HOME is rewritten when it is unset or normalizes to a different folder than the chosen home.
    if (!places.home.IsEmpty() && (!home || Normal(CString(home)) != Normal(places.home))) {
        // The display's cookie is only read there.
        const std::string cookie = home && home[0] == '/' ? std::string(home) + "/.Xauthority" : std::string();
        // Points XAUTHORITY at the old home's cookie only when it is unset and the file is
        // readable, before HOME changes.
        if (!getenv("XAUTHORITY") && !cookie.empty() && access(cookie.c_str(), R_OK) == 0)
            setenv("XAUTHORITY", cookie.c_str(), 1);
        setenv("HOME", places.home.GetText(), 1);
        changed = true;
    }
    const SAccountFacts facts = AccountFactsOfThisProcess();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* value = getenv(name);
        if (!value || !*value)
            continue;
        const std::string folder = value[0] == '/' ? Normal(CString(value)) : std::string();
        // With base equal to the folder, only folders strictly above it may be root's. Only a
        // foreign verdict unsets the variable; missing folders and files in the way are left
        // alone.
        if (!folder.empty() && CheckPlace(folder, folder, facts).verdict == EVerdict::kForeign) {
            unsetenv(name);
            changed = true;
        }
    }
    if (changed) {
        // What the environment names now was decided from what it named before.
        std::lock_guard<std::mutex> hold(g_placesLock);
        // Stores the facts as they read now, after the changes, so the next AccountPlaces call
        // returns these places instead of deciding again.
        g_facts = AccountFactsOfThisProcess();
        g_places = places;
        g_decided = true;
    }
    return changed;
}
