// The console window under a private X server, its log file on disk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "client/core/AppServices.h"
#include "client/core/Console.h"
#include "client/view/ConsoleWindow.h"
#include "foundation/Config.h"
#include "foundation/DiskDrive.h"
#include "testsupport/XvfbDisplay.h"
#include "client/view/tests/support/GuiLeaks.h"

namespace {

// These services point both drives at one temporary folder and hold fresh settings, so the
// console's log path and its Debug setting come from the test.
class CFolderServices : public CAppServices {
public:
    explicit CFolderServices(const std::string& root) : m_drive(root.c_str()) {}
    Zorlin::CDrive& GetProgramDrive() override { return m_drive; }
    Zorlin::CDrive& GetUserDrive() override { return m_drive; }
    Zorlin::CConfig& GetProgramSettings() override { return m_program; }
    Zorlin::CConfig& GetUserSettings() override { return m_user; }
    // There is no frame and no console factory, so nothing else of the application is reached.
    CFrameView* GetFrameView() override { return nullptr; }
    CConsole* CreateConsole(const Zorlin::CString&) override { return nullptr; }
    void ShowHtmlMessage(const Zorlin::CString&, const Zorlin::CString&) override {}

    Zorlin::CDiskDrive m_drive;
    Zorlin::CConfig m_program;
    Zorlin::CConfig m_user;
};

class ConsoleWindow : public ::testing::Test {
protected:
    // The toolkit is started once for the whole suite, and only when the shared X display is
    // ready; otherwise SetUp skips every test.
    static void SetUpTestSuite()
    {
        if (!RookwellTest::SharedDisplay().IsReady())
            return;
        // These are static so they outlive this function, because the running application keeps
        // the argc and argv it was started with.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        s_started = wxEntryStart(argc, argv);
        if (s_started)
            wxTheApp->CallOnInit();
    }
    static void TearDownTestSuite()
    {
        if (s_started)
            wxEntryCleanup();
        s_started = false;
    }
    void SetUp() override
    {
        if (!s_started)
            GTEST_SKIP() << "no X server";
        // Each test gets its own temporary program folder with a logs subfolder. Its services stay
        // installed globally until TearDown puts the previous ones back.
        char pattern[] = "/tmp/console-XXXXXX";
        m_root = mkdtemp(pattern);
        mkdir((m_root + "/logs").c_str(), 0755);
        m_services.reset(new CFolderServices(m_root));
        m_previous = SetAppServices(m_services.get());
    }
    void TearDown() override
    {
        if (!s_started)
            return;
        SetAppServices(m_previous);
        std::system(("rm -rf '" + m_root + "'").c_str());
    }
    // The console reads Debug from the program setting .Debug; the tests use several spellings of
    // yes and no.
    void SetDebug(const char* value) { m_services->m_program.GetValue(".Debug") = value; }
    std::string Log(const std::string& name)
    {
        std::ifstream in(m_root + "/logs/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Idle processing is where a destroyed top-level window is actually deleted, so the tests call
    // this after Destroy before reading the final log.
    static void Flush()
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    // Runs the toolkit's events (timers too) until done, or some seconds.
    template <class F>
    static bool FlushUntil(F done)
    {
        // A local event loop is made active so that timers can fire. It runs up to 2000 rounds of
        // 5 ms each, about ten seconds.
        wxEventLoop loop;
        wxEventLoopActivator active(&loop);
        for (int i = 0; i < 2000 && !done(); ++i) {
            loop.DispatchTimeout(5);
            Flush();
        }
        return done();
    }

    static bool s_started;
    std::string m_root;
    std::unique_ptr<CFolderServices> m_services;
    CAppServices* m_previous = nullptr;
};

bool ConsoleWindow::s_started = false;

TEST_F(ConsoleWindow, WithDebugEveryWriteReachesTheFileAtOnce)
{
    // With Debug on, the window is shown at once and the file equals the transcript after each
    // write. The file also holds a separator line.
    SetDebug("YES");
    CConsoleWindow* console = new CConsoleWindow(nullptr, "Engine - Console");
    EXPECT_TRUE(console->IsShown());
    console->Write("usermove e2e4").NewLine();
    console->PrintString("move e7e5\n");
    std::string log = Log("Engine - Console.log");
    EXPECT_NE(log.find("\n-------------------------------------------\n"), std::string::npos);
    EXPECT_NE(log.find("usermove e2e4\nmove e7e5\n"), std::string::npos) << log;
    EXPECT_EQ(log, console->GetTranscript().GetText());
    console->Destroy();
    Flush();
    // The file still holds the writes after the window has been deleted.
    EXPECT_NE(Log("Engine - Console.log").find("move e7e5\n"), std::string::npos);
}

TEST_F(ConsoleWindow, WithoutDebugTheFileIsWrittenWholeAtTheEnd)
{
    SetDebug("false");
    CConsoleWindow* console = new CConsoleWindow(nullptr, "Network Game - Console");
    EXPECT_FALSE(console->IsShown());
    console->Write("hello ").Write("peer\n");
    // Without Debug nothing is on disk until the console is destroyed; after that the file equals
    // the transcript exactly.
    EXPECT_EQ(Log("Network Game - Console.log"), "");
    std::string transcript = console->GetTranscript().GetText();
    console->Destroy();
    Flush();
    EXPECT_EQ(Log("Network Game - Console.log"), transcript);
    EXPECT_NE(transcript.find("hello peer\n"), std::string::npos);
}

TEST_F(ConsoleWindow, ASecondConsoleOfTheSameTitleStartsTheFileAgain)
{
    SetDebug("yes");
    CConsoleWindow* first = new CConsoleWindow(nullptr, "Shared");
    first->Write("first run\n");
    // Opening a second console of the same title starts the shared file again, so only the second
    // console's writes are found there.
    CConsoleWindow* second = new CConsoleWindow(nullptr, "Shared");
    second->Write("second run\n");
    std::string log = Log("Shared.log");
    EXPECT_EQ(log.find("first run"), std::string::npos);
    EXPECT_NE(log.find("second run"), std::string::npos);
    first->Destroy();
    second->Destroy();
    Flush();
}

TEST_F(ConsoleWindow, TheCloseBoxDoesNothingAndNoConsoleKeepsTheProgramAlive)
{
    SetDebug("yes");
    CConsoleWindow* console = new CConsoleWindow(nullptr, "Stays");
    // Close(false) can be vetoed, and the console vetoes it, so the window stays shown and is not
    // deleted.
    EXPECT_FALSE(console->Close(false));
    Flush();
    EXPECT_TRUE(console->IsShown());
    EXPECT_FALSE(console->IsBeingDeleted());
    EXPECT_FALSE(console->ShouldPreventAppExit());
    console->Destroy();
    Flush();
}

TEST_F(ConsoleWindow, TitlesFromOutsideStayInsideTheLogsFolder)
{
    // Slashes become '_'. A title of only dots, or an empty title, falls back to console.log.
    EXPECT_EQ(CConsoleWindow::LogFileName("../../etc/passwd"), ".._.._etc_passwd.log");
    EXPECT_EQ(CConsoleWindow::LogFileName("Gnu Chess 5 - Console"), "Gnu Chess 5 - Console.log");
    EXPECT_EQ(CConsoleWindow::LogFileName(".."), "console.log");
    EXPECT_EQ(CConsoleWindow::LogFileName(""), "console.log");
    SetDebug("yes");
    CConsoleWindow* console = new CConsoleWindow(nullptr, "../escape");
    console->Write("x\n");
    EXPECT_NE(Log(".._escape.log").find("x\n"), std::string::npos);
    // No file was created above the logs folder.
    EXPECT_NE(access((m_root + "/escape.log").c_str(), F_OK), 0);
    console->Destroy();
    Flush();
}

TEST_F(ConsoleWindow, AMissingLogsFolderIsNoError)
{
    // With no logs folder the file cannot be written, but the transcript still keeps every write.
    std::system(("rm -rf '" + m_root + "/logs'").c_str());
    SetDebug("yes");
    CConsoleWindow* console = new CConsoleWindow(nullptr, "Nowhere");
    console->Write("still kept\n");
    EXPECT_NE(std::string(console->GetTranscript().GetText()).find("still kept"), std::string::npos);
    console->Destroy();
    Flush();
}

} // namespace

namespace {

TEST_F(ConsoleWindow, AFloodReachesTheWindowInOneBatchAsABoundedTail)
{
    SetDebug("no");
    CConsoleWindow* console = new CConsoleWindow(nullptr, "Flood - Console");
    Flush();
    // A megabyte without a line end, then ten thousand short lines.
    std::string endless(1 << 20, 'x');
    console->Write(endless.c_str());
    for (int i = 0; i < 10000; ++i)
        console->Write(("line " + std::to_string(i) + "\n").c_str());
    Flush();
    // Hidden, the window is not filled; shown, it gets the newest text.
    EXPECT_TRUE(console->GetShownText().empty());
    console->Show();
    Flush();
    wxString shown = console->GetShownText();
    // The window keeps at most kShownTail bytes, so the megabyte line and the earliest lines are
    // gone.
    EXPECT_LE(shown.length(), size_t(CConsoleWindow::kShownTail));
    EXPECT_NE(shown.find("line 9999\n"), wxString::npos);
    EXPECT_EQ(shown.find("line 0\n"), wxString::npos);
    // Nothing is laid out while the owner writes: the batch comes later, in
    // one piece.
    for (int i = 0; i < 10000; ++i)
        console->Write(("more " + std::to_string(i) + "\n").c_str());
    // Straight after the writes nothing new is shown; the batch arrives only when the event loop
    // runs.
    EXPECT_EQ(console->GetShownText().find("more 9999"), wxString::npos);
    EXPECT_TRUE(FlushUntil([&] { return console->GetShownText().find("more 9999\n") != wxString::npos; }));
    shown = console->GetShownText();
    EXPECT_LE(shown.length(), size_t(CConsoleWindow::kShownTail));
    EXPECT_NE(shown.find("more 9999\n"), wxString::npos);
    EXPECT_EQ(shown.find("line 9999\n"), wxString::npos);
    // The transcript keeps its bound too, and its newest text.
    EXPECT_LE(console->GetTranscript().GetLength(), CConsoleWindow::kTranscriptLimit + 64);
    EXPECT_NE(std::string(console->GetTranscript().GetText()).find("more 9999\n"), std::string::npos);

    // An over-long line is cut for the window, the next one shown whole.
    CConsoleWindow* second = new CConsoleWindow(nullptr, "Long - Console");
    second->Show();
    second->Write((std::string(5000, 'y') + "\nshort line\n").c_str());
    EXPECT_TRUE(FlushUntil([&] { return second->GetShownText().find("short line") != wxString::npos; }));
    wxString text = second->GetShownText();
    // A 5000-byte line shows as its first kShownLine bytes followed by " ...", and the next line
    // appears whole.
    EXPECT_NE(text.find(wxString(CConsoleWindow::kShownLine, 'y') + " ...\nshort line\n"), wxString::npos);
    EXPECT_EQ(text.find(wxString(CConsoleWindow::kShownLine + 1, 'y')), wxString::npos);
    console->Destroy();
    second->Destroy();
    Flush();
}

} // namespace
