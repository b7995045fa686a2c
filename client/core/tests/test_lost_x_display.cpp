// The end of a lost X display, in a child process whose private X server is
// ended under it: the end runs once, on the GUI thread, even when the way
// out meets the break again or another thread met it first, and the
// program ends with status 0.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/XDisplayLoss.h"
#include "testsupport/XvfbDisplay.h"

namespace {

// The child's state, reached from the end (a plain function).
Display* g_display = nullptr;
int g_report = -1;
int g_wake = -1;
pthread_t g_main;

void Report(const std::string& text)
{
    (void)!write(g_report, text.data(), text.size());
}

void End()
{
    Report(pthread_equal(pthread_self(), g_main) ? "end on the GUI thread\n" : "end elsewhere\n");
    // The break again: the call comes back.
    XSync(g_display, False);
    Report("back from Xlib\n");
}

void HandOver()
{
    (void)!write(g_wake, "w", 1);
}

// Reads what the child reports until it ends; its exit status, or -1 when it
// did not end in time (it is killed then).
int RunChild(pid_t child, int report, std::string& said)
{
    // Its end closes the pipe.
    for (int waited = 0; waited < 600; ++waited) {
        pollfd p{report, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        ssize_t n = read(report, buffer, sizeof buffer);
        if (n > 0) {
            said.append(buffer, size_t(n));
            continue;
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// Runs body in a child connected to a private X server, ends the server
// once the child says it watches, and gives the child's status and report.
template <class Body>
int EndServerUnder(Body body, std::string& said)
{
    auto server = std::make_unique<RookwellTest::CXvfbDisplay>();
    if (!server->IsReady())
        return -2;
    int report[2];
    if (pipe(report) != 0)
        return -3;
    const std::string name = server->GetName();
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        g_report = report[1];
        g_main = pthread_self();
        body(name);
        _exit(3);
    }
    close(report[1]);
    char ready = 0;
    if (read(report[0], &ready, 1) != 1 || ready != 'r') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -4;
    }
    server.reset();
    const int status = RunChild(child, report[0], said);
    close(report[0]);
    return status;
}

} // namespace

TEST(LostXDisplay, ABreakMetOnAnotherThreadEndsOnceOnTheGuiThread)
{
    std::string said;
    const int status = EndServerUnder(
        [](const std::string& name) {
            XInitThreads();
            g_display = XOpenDisplay(name.c_str());
            int wake[2];
            if (!g_display || pipe(wake) != 0)
                _exit(4);
            g_wake = wake[1];
            WatchForLostXDisplay(g_display, End, HandOver);
            std::thread([] {
                for (;;) {
                    XSync(g_display, False);
                    usleep(10000);
                }
            }).detach();
            Report("r");
            char byte = 0;
            if (read(wake[0], &byte, 1) == 1)
                EndForLostXDisplay();
            _exit(5);
        },
        said);
    if (status == -2)
        GTEST_SKIP() << "no private X server";
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "end on the GUI thread\nback from Xlib\n");
}
