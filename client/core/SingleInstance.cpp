/*
 * Decides whether this start is the one client for its user and data folder. InstanceNameOfStart
 * names the client from the uid and a CRC32 of the resolved folder. Claim then tries the lock
 * places in order. The start that takes the lock serves a private socket and writes its path into
 * the lock's record. A start that finds the lock held reads that record and sends its files there,
 * trying again until a shared deadline. An empty record means the client is still starting, so the
 * start waits; kNoSocket means the client cannot be reached; any other record is a socket path.
 * StopServing empties the record again.
 */
#include "client/core/SingleInstance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "client/core/HandOverSender.h"
#include "client/core/HandOverServer.h"
#include "client/core/InstanceLock.h"
#include "client/core/RuntimeFolder.h"
#include "foundation/Crc32.h"
#include "foundation/NameText.h"
#include "platform/SystemPlaces.h"

using Zorlin::CString;
using Zorlin::EscapeForLog;

namespace {

// A steady clock, so a change of the wall clock cannot shorten or stretch the wait for a running
// client.
typedef std::chrono::steady_clock Clock;

// How often a start looks again at a client that has no socket yet.
const int kRetryMs = 50;

const char kDoesNotAnswer[] = "Rookwell is already running, but it does not answer.\n\n"
                              "Close it, or end it if it hangs, and start Rookwell again.";
const char kCannotReach[] = "Rookwell is already running, but this start cannot reach it.\n\n"
                            "Open your files from the running Rookwell, or close it and start Rookwell again.";

const char kAnswerNotUnderstood[] = "Rookwell is already running, and the files of this start were sent to it, "
                                   "but its answer was not understood: they may not have been opened.\n\n"
                                   "Look in the running Rookwell, and open them from there if they are not.";
const char kAnswerNotUnderstoodRaise[] = "Rookwell is already running, but its answer to this start was not "
                                         "understood.\n\nClose it, or end it if it hangs, and start Rookwell "
                                         "again.";

// Builds the message for a refused hand-over. An empty reason reads as "it did not say why".
CString Refused(const CString& why)
{
    CString text("Rookwell is already running, but it refused the files of this start: ");
    text += why.IsEmpty() ? CString("it did not say why") : why;
    text += ".\n\nOpen them from the running Rookwell.";
    return text;
}

} // namespace

// For uid 1000 the name is "rookwell-1000-" followed by the CRC as 8 hex digits, zero-padded, so
// 0x1a2b is written as 00001a2b.
CString InstanceName(const CString& dataFolder, unsigned uid)
{
    CString folder(dataFolder);
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == '/')
        folder = folder.Mid(0, folder.GetLength() - 2);
    CString name;
    name.AppendFormat("rookwell-%u-%08x", uid,
                      unsigned(Zorlin::Crc32(folder.GetText(), size_t(folder.GetLength()))));
    return name;
}

// Tries realpath on the whole path, then on each shorter parent, and puts the missing tail back on
// the first part that resolves. For example, "/home/u/data/new/sub", where only "/home/u/data"
// exists, gives the resolved "/home/u/data" followed by "/new/sub". Empty parts from doubled
// slashes are dropped, and a path that has no slash and does not resolve is returned unchanged.
CString DataFolderIdentity(const CString& dataFolder)
{
    // The part that does not exist yet is kept as written: the start that
    // makes it names it the same way.
    std::string folder(dataFolder.GetText()), missing;
    for (;;) {
        if (char* real = realpath(folder.empty() ? "/" : folder.c_str(), nullptr)) {
            std::string known(real);
            free(real);
            if (!missing.empty())
                known += (known == "/" ? "" : "/") + missing;
            return CString(known.c_str());
        }
        const size_t slash = folder.rfind('/');
        // Once the path has been cut down to nothing, "/" was the last try; if even that failed,
        // the path is kept as written.
        if (folder.empty() || slash == std::string::npos)
            return dataFolder;
        const std::string last = folder.substr(slash + 1);
        if (!last.empty())
            missing = missing.empty() ? last : last + "/" + missing;
        folder.resize(slash);
    }
}

std::vector<SInstanceLockPlace> InstanceLockPlaces()
{
    // The data folder the start-up keeps the user's files in, decided once.
    const CString data = UserDataFolder();
    // The runtime place is used only when a runtime base is known, and it is tried between the two
    // data places.
    const CString runtime = RuntimeBase();
    std::vector<SInstanceLockPlace> places;
    if (!data.IsEmpty())
        places.push_back({data + "/instances", ELockPrivacy::kClosed});
    if (!runtime.IsEmpty())
        places.push_back({runtime + "/rookwell", ELockPrivacy::kClosed});
    if (!data.IsEmpty())
        places.push_back({data + "/instances", ELockPrivacy::kUnwritable});
    return places;
}

CString InstanceNameOfStart(const CString& programFolder)
{
    const CString data = UserDataFolder();
    // A portable program folder, or having no data folder, keys the client by the program folder;
    // any other start is keyed by the shared data folder.
    const CString kept = IsPortableProgramFolder(programFolder) || data.IsEmpty() ? programFolder : data;
    return InstanceName(DataFolderIdentity(kept), unsigned(getuid()));
}

CSingleInstance::CSingleInstance(const CString& programFolder) : m_name(InstanceNameOfStart(programFolder))
{
}

CSingleInstance::~CSingleInstance()
{
    StopServing();
}

bool CSingleInstance::Claim(const std::vector<CString>& files, const FilesHandler& onFiles, CString& problem,
                           const TakingCheck& taking)
{
    // Cleared first, so a problem is reported only for this claim.
    problem = "";
    // The first place that can keep the lock: a disk without locks (or one
    // that shows others may enter) gives way to the next.
    bool taken = false;
    for (const SInstanceLockPlace& place : InstanceLockPlaces()) {
        m_lock.reset(new CInstanceLock(place.folder, m_name + ".lock", place.privacy));
        // The search stops at the first place that opens and either takes the lock, or fails to
        // take it while IsUnlockable reports false, meaning another client holds it. Only a place
        // where IsUnlockable is true gives way to the next one.
        if (m_lock->Open() && ((taken = m_lock->Take()) || !m_lock->IsUnlockable()))
            break;
        m_lock.reset();
    }
    // With no place at all, the start runs as the client without serving, so two clients may run
    // side by side.
    if (!m_lock) {
        const CString data = UserDataFolder();
        fprintf(stderr, "No lock can be had beside the user's data (%s) or in a private runtime folder: another "
                        "start of Rookwell would run beside this one.\n",
                EscapeForLog(data.IsEmpty() ? CString("none") : data + "/instances").GetText());
        return true;
    }
    // The lock may also come free while the hand-over waits: the running
    // client has just ended.
    if (taken || !HandOver(files, problem)) {
        Serve(onFiles, taking);
        return true;
    }
    return false;
}

bool CSingleInstance::HandOver(const std::vector<CString>& files, CString& problem)
{
    // Only the files that fit one hand-over are sent; LeftOutText tells stderr about the rest,
    // using how many fit. The message is built once and sent again on each try.
    const std::vector<CString> handed = FitHandOver(files);
    fputs(LeftOutText(files, handed.size()).GetText(), stderr);
    const std::vector<char> message = WriteHandOver(handed);
    // One deadline covers the whole wait, including the time each SendHandOver spends, so a start
    // gives up after kWaitForClientMs at most.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWaitForClientMs);
    for (;;) {
        // Taken also when the running client has just ended.
        if (m_lock->Take())
            return false;
        // An empty record means the client has taken the lock but has no socket yet, so the start
        // waits and tries again.
        const CString socket = m_lock->ReadRecord();
        if (socket == CInstanceLock::kNoSocket) {
            problem = kCannotReach;
            return true;
        }
        if (!socket.IsEmpty()) {
            CString why;
            switch (SendHandOver(socket, message, deadline, why)) {
            case EHandOverResult::kAccepted:
                // A name longer than a hand-over carries: the client was only raised.
                if (handed.empty() && !files.empty())
                    problem = Refused("the name of its file is too long");
                return true;
            case EHandOverResult::kRefused:
                fprintf(stderr, "The running client refused the hand-over: %s.\n", EscapeForLog(why).GetText());
                problem = Refused(why);
                return true;
            case EHandOverResult::kUnsafe:
                fprintf(stderr, "Nothing is handed to %s: it is not this user's.\n", EscapeForLog(socket).GetText());
                problem = kCannotReach;
                return true;
            case EHandOverResult::kNotUnderstood:
                fprintf(stderr, handed.empty() ? "The client at %s was asked to come forward, but its answer was not "
                                                 "understood.\n"
                                               : "The names were sent to %s, but its answer was not understood.\n",
                        EscapeForLog(socket).GetText());
                problem = handed.empty() ? kAnswerNotUnderstoodRaise : kAnswerNotUnderstood;
                return true;
            case EHandOverResult::kNoAnswer:
                problem = kDoesNotAnswer;
                return true;
            // The socket is not there yet or has gone: the loop tries again after kRetryMs until
            // the deadline.
            case EHandOverResult::kNotThere:
                break;
            }
        }
        if (Clock::now() >= deadline) {
            problem = kDoesNotAnswer;
            return true;
        }
        usleep(kRetryMs * 1000);
    }
}

void CSingleInstance::Serve(const FilesHandler& onFiles, const TakingCheck& taking)
{
    // What a client that was killed left.
    RemoveRuntimeSocket(m_lock->ReadRecord());
    m_lock->Record(CString());
    const CString folder = MakeRuntimeFolder();
    const CString socket = folder.IsEmpty() ? CString() : RuntimeSocket(folder);
    const int listener = socket.IsEmpty() ? -1 : ListenAtSocket(socket);
    if (listener < 0) {
        fprintf(stderr, "Files opened from other starts cannot be received: no private socket can be made.\n");
        if (!folder.IsEmpty())
            rmdir(folder.GetText());
        m_lock->Record(CInstanceLock::kNoSocket);
        return;
    }
    m_server.reset(new CHandOverServer(listener, onFiles, CHandOverServer::kPeerTimeLimitMs, taking));
    m_socket = socket;
    // The path is recorded last, after the server is listening, so a start that reads it can
    // connect.
    m_lock->Record(socket);
}

void CSingleInstance::StopServing()
{
    // The server goes first so no hand-over arrives while its socket is removed.
    m_server.reset();
    if (!m_socket.IsEmpty()) {
        RemoveRuntimeSocket(m_socket);
        m_socket = CString();
        // Until the lock goes, another start waits as for a client starting.
        if (m_lock)
            m_lock->Record(CString());
    }
}
