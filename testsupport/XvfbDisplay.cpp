/*
 * Starts a private Xvfb server for tests and points DISPLAY at it while the object lives, then
 * restores or unsets the old value. Xvfb picks a free display number itself and writes it to a
 * pipe, which Start reads up to a newline. If DISPLAY is set and ROOKWELL_USE_DISPLAY is "1", the
 * existing display is used and no server starts. SharedDisplay gives one instance per process,
 * made on its first call.
 */
#include "testsupport/XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace RookwellTest {

CXvfbDisplay::CXvfbDisplay(int width, int height)
{
    const char* old = getenv("DISPLAY");
    m_hadDisplay = old != nullptr;
    if (old)
        m_oldDisplay = old;
    const char* reuse = getenv("ROOKWELL_USE_DISPLAY");
    if (old && reuse && strcmp(reuse, "1") == 0) {
        m_name = old;
        m_ready = true;
        return;
    }
    m_ready = Start(width, height);
    if (m_ready)
        setenv("DISPLAY", m_name.c_str(), 1);
}

bool CXvfbDisplay::Start(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = "pipe failed";
        return false;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end's number is passed to Xvfb by -displayfd, and the open descriptor is inherited
    // across exec.
    std::string fdText = std::to_string(fds[1]);
    m_pid = fork();
    if (m_pid < 0) {
        m_error = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (m_pid == 0) {
        close(fds[0]);
        // The server ends with the test program, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // A key tap held up by a loaded machine must not be repeated by the server.
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", "+extension", "GLX", "-ardelay", "65535", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // At most 200 rounds, each either a 100 ms timeout or one byte read, so about 20 seconds of
    // silence; e.g. "1\n" takes two rounds and gives ":1".
    for (int waited = 0; waited < 200; ++waited) {
        if (poll(&p, 1, 100) <= 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                break;  // died without a display (no Xvfb, no GLX)
            continue;
        }
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        m_error = "Xvfb did not start";
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return false;
    }
    m_name = ":" + number;
    return true;
}

CXvfbDisplay::~CXvfbDisplay()
{
    // Only a server this object started is stopped and DISPLAY reset; the reused display changed
    // nothing.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        if (m_hadDisplay)
            setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
}

CXvfbDisplay& SharedDisplay()
{
    static CXvfbDisplay display;
    return display;
}

}  // namespace RookwellTest
