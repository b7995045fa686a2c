/*
 * Fetches a URL into memory on a detached worker thread and writes it atomically over a file in
 * the program's writable folder, but only if the fetch succeeds and, for live content, the body
 * parses as a config with at least one key and both .News and .Links frames. Download reports each
 * outcome as a captioned notice through the given callback unless the request is quiet. Entry
 * routes those notices to PostWorkerNotice, then passes the result to the finished callback on the
 * worker thread. A successful write raises a process-wide flag that TakeDownloadFinished reads and
 * clears in one step.
 */
#include "client/core/DownloadThread.h"

#include "client/core/FetchFailure.h"
#include "client/core/Internet.h"
#include "client/core/MediaHost.h"
#include "foundation/AtomicFile.h"
#include "foundation/Config.h"
#include "foundation/DiskDrive.h"
#include "foundation/MemFile.h"
#include "foundation/URL.h"

#include <sys/stat.h>

#include <atomic>

using Zorlin::CConfig;
using Zorlin::CFile;
using Zorlin::CMemFile;

const char* const kLiveContentTarget = "live content/live.cfg";

namespace {

// Atomic because Download sets it on the worker thread while TakeDownloadFinished may run on
// another.
std::atomic<bool> g_downloadFinished{false};

const char* const kCaption = "Download File";

void Tell(const std::function<void(const SWorkerNotice&)>& report, bool quiet, const std::string& text)
{
    if (quiet || !report)
        return;
    SWorkerNotice notice;
    notice.text = text;
    notice.caption = kCaption;
    report(notice);
}

bool IsLiveContent(CMemFile& body)
{
    body.Seek(0, CFile::kSeekStart);
    CConfig config;
    return config.Read(body) && config.GetKeyCount() > 0 && config.FrameExists(".News") &&
           config.FrameExists(".Links");
}

// The folder of the target, when it is missing (a fresh program folder has
// no "live content" yet).
void MakeParentFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    // No slash means a bare file name, and a slash at 0 leaves only the root, so neither has a
    // folder to make. Only the last level is created, and a failed mkdir is ignored, so the atomic
    // write that follows is what fails.
    if (slash == std::string::npos || slash == 0)
        return;
    ::mkdir(path.substr(0, slash).c_str(), 0755);
}

} // namespace

void SetDownloadFinished()
{
    g_downloadFinished = true;
}

bool TakeDownloadFinished()
{
    // Reading and clearing in one exchange means a success set between a separate read and clear
    // cannot be lost.
    return g_downloadFinished.exchange(false);
}

SDownloadRequest::SDownloadRequest() : isConnected([] { return IsInternetConnected(); })
{
}

std::string ProgramFolderPath(const char* relative)
{
    IMediaHost* host = GetMediaHost();
    Zorlin::CDiskDrive* drive = host ? host->GetProgramDrive() : nullptr;
    if (!drive)
        return relative;
    // Every caller writes the file: it goes where the client may write.
    return drive->GetWritablePath(Zorlin::CURL(Zorlin::CString("/") + relative)).GetText();
}

CDownloadThread::CDownloadThread(const char* url, const char* target, bool quiet) : wxThread(wxTHREAD_DETACHED)
{
    m_request.url = url ? url : "";
    m_request.targetPath = ProgramFolderPath(target ? target : "");
    m_request.quiet = quiet;
    m_request.http.maxBytes = kMaxBytes;
    const std::string address = m_request.url;
    // Replaces the constructor's general connectivity check with one aimed at this thread's own
    // URL.
    m_request.isConnected = [address] { return IsInternetConnected(address); };
    CountWorkerIn();
}

CDownloadThread::~CDownloadThread()
{
    CountWorkerOut();
}

bool CDownloadThread::Start()
{
    // The thread deletes itself here on failure, and wx deletes a detached thread once Entry
    // returns, so the caller must not use the pointer after Start.
    if (Create() != wxTHREAD_NO_ERROR || Run() != wxTHREAD_NO_ERROR) {
        delete this;
        return false;
    }
    return true;
}

wxThread::ExitCode CDownloadThread::Entry()
{
    const bool written = Download(m_request, &PostWorkerNotice);
    if (m_finished)
        m_finished(written);
    return nullptr;
}

bool CDownloadThread::Download(const SDownloadRequest& request, const std::function<void(const SWorkerNotice&)>& report)
{
    // Quiet requests skip this check and go straight to the fetch, whose failure they also keep
    // silent.
    if (!request.quiet && request.isConnected && !request.isConnected()) {
        Tell(report, false, "Could not connect.\nPlease check you are connected to the internet.");
        return false;
    }
    CMemFile body(4096);
    body.Open(request.targetPath.c_str(), CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    SHttpReply reply;
    if (FetchUrl(request.url.c_str(), body, request.http, &reply) == 0) {
        Tell(report, request.quiet,
             FetchFailureText("Could not connect.", "Please check you are connected to the internet.", reply));
        return false;
    }
    if (request.validate && !IsLiveContent(body)) {
        Tell(report, request.quiet, "Download failed.");
        return false;
    }
    // The fetch, and the validation when there is one, leave the position past the data, and the
    // write must start from the beginning.
    body.Seek(0, CFile::kSeekStart);
    MakeParentFolder(request.targetPath);
    if (!Zorlin::WriteFileAtomically(Zorlin::CString(request.targetPath.c_str()), body)) {
        Tell(report, request.quiet, "Download failed.");
        return false;
    }
    // Raised only after the atomic write has put the whole file in place, so a taker of the flag
    // never sees a partial file.
    SetDownloadFinished();
    Tell(report, request.quiet, "Download successful!");
    return true;
}

bool StartLiveContentDownload(bool quiet, std::function<void(bool)> finished)
{
    CDownloadThread* thread = new CDownloadThread(LiveContentAddress().c_str(), kLiveContentTarget, quiet);
    thread->SetValidate(true);
    thread->SetFinished(std::move(finished));
    return thread->Start();
}
