/*
 * Checks for a newer release on a detached wx thread. The request fixes the address, the target
 * path, the quiet flag and a connectivity test. Entry runs the static Check, which fetches the
 * version file into memory, accepts it only when it parses and has .Version.Major, stores it in
 * m_version, saves a copy on disk and sends notices through PostWorkerNotice. The constructor and
 * destructor count the worker in and out, so the count covers the thread's whole life.
 */
#include "client/core/UpdateCheckThread.h"

#include "client/core/DownloadThread.h"
#include "client/core/FetchFailure.h"
#include "client/core/Internet.h"
#include "client/core/Version.h"
#include "foundation/AtomicFile.h"
#include "foundation/MemFile.h"

#include <sys/stat.h>

using Zorlin::CConfig;
using Zorlin::CFile;
using Zorlin::CMemFile;

const char* const kVersionFileTarget = "live content/version.cfg";
const char* const kDownloadPageAddress = "https://www.pemberlode.example/rookwell/download.htm";

namespace {

const char* const kCaption = "Check for updates";

// Without a report function, notices are dropped silently; every notice carries the same caption.
void Tell(const std::function<void(const SWorkerNotice&)>& report, const std::string& text, SWorkerNotice::EKind kind,
          const std::string& url = std::string())
{
    if (!report)
        return;
    SWorkerNotice notice;
    notice.kind = kind;
    notice.text = text;
    notice.caption = kCaption;
    notice.url = url;
    report(notice);
}

void KeepCopy(const std::string& path, CMemFile& body)
{
    size_t slash = path.rfind('/');
    // Creates only the immediate parent folder and ignores the result, since the folder may
    // already exist.
    if (slash != std::string::npos && slash > 0)
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    body.Seek(0, CFile::kSeekStart);
    // Written atomically, so a reader never sees a partly written version file.
    Zorlin::WriteFileAtomically(Zorlin::CString(path.c_str()), body);
}

} // namespace

SUpdateCheckRequest::SUpdateCheckRequest() : isConnected([] { return IsInternetConnected(); })
{
}

CUpdateCheckThread::CUpdateCheckThread(bool quiet) : CUpdateCheckThread(VersionFileAddress().c_str(), quiet)
{
}

CUpdateCheckThread::CUpdateCheckThread(const char* url, bool quiet) : wxThread(wxTHREAD_DETACHED)
{
    m_request.url = url ? url : "";
    m_request.targetPath = ProgramFolderPath(kVersionFileTarget);
    m_request.quiet = quiet;
    m_request.http.maxBytes = kMaxBytes;
    const std::string address = m_request.url;
    // The address is copied into the test, so it checks the host the request actually fetches
    // from, not a fixed one.
    m_request.isConnected = [address] { return IsInternetConnected(address); };
    CountWorkerIn();
}

CUpdateCheckThread::~CUpdateCheckThread()
{
    CountWorkerOut();
}

bool CUpdateCheckThread::Start()
{
    if (Create() != wxTHREAD_NO_ERROR || Run() != wxTHREAD_NO_ERROR) {
        // A thread that never started would never delete itself, so it is deleted here and the
        // caller must not touch it afterwards.
        delete this;
        return false;
    }
    return true;
}

wxThread::ExitCode CUpdateCheckThread::Entry()
{
    const bool read = Check(m_request, m_version, &PostWorkerNotice);
    // m_finished runs on the worker thread, after Check has filled m_version.
    if (m_finished)
        m_finished(read);
    return nullptr;
}

std::string CUpdateCheckThread::DownloadPageOf(const CConfig& version)
{
    Zorlin::CString url = version.GetValueOr(".url", "");
    // Falls back to the fixed download page when .url is missing or is not a web address.
    return IsWebAddress(url.GetText()) ? url.GetText() : kDownloadPageAddress;
}

bool CUpdateCheckThread::Check(const SUpdateCheckRequest& request, CConfig& version,
                               const std::function<void(const SWorkerNotice&)>& report)
{
    bool quiet = request.quiet;
    if (request.isConnected && !request.isConnected()) {
        if (!quiet)
            Tell(report, "Could not connect.\nPlease check you are connected to the internet.",
                 SWorkerNotice::kInformation);
        return false;
    }
    CMemFile body(1024);
    body.Open("version.cfg", CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    CConfig file;
    SHttpReply reply;
    // Only a fetch that returned at least one byte goes on to parsing.
    bool read = FetchUrl(request.url.c_str(), body, request.http, &reply) > 0;
    if (read) {
        body.Seek(0, CFile::kSeekStart);
        // Requiring .Version.Major keeps an error page or empty reply from counting as a version
        // file.
        read = file.Read(body) && file.GetKeyCount() > 0 && file.KeyExists(".Version.Major");
    }
    if (!read) {
        if (!quiet)
            Tell(report, FetchFailureText("Unable to download version file.", "", reply), SWorkerNotice::kInformation);
        return false;
    }
    // The old version data is replaced only after a valid file has arrived.
    version.Clear();
    version.Merge(file);
    KeepCopy(request.targetPath, body);
    // A newer version is offered even in quiet mode; quiet only hides the up-to-date and failure
    // messages.
    if (IsNewerVersion(version))
        Tell(report, "An newer version of Rookwell is available for download.\n\nGo to download page?",
             SWorkerNotice::kAskOpenUrl, DownloadPageOf(version));
    else if (!quiet)
        Tell(report, "You are running the latest version.", SWorkerNotice::kInformation);
    return true;
}
