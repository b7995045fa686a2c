#include "platform/XDisplayLoss.h"

#include <X11/Xlib.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

namespace {

void (*g_end)() = nullptr;
void (*g_handOver)() = nullptr;
pthread_t g_guiThread;
// Both on the GUI thread only.
bool g_watching = false;
bool g_ending = false;
std::atomic<bool> g_handedOver{false};

// Xlib would end the program once the handler returns: a break met again on
// the way out comes back to the end under way.
void GoOn(Display*, void*)
{
}

int OnBrokenConnection(Display* display)
{
    if (!pthread_equal(pthread_self(), g_guiThread)) {
        // Xlib keeps the display locked for the thread that met the break,
        // since it expects the end there: the GUI thread would wait on it.
        XUnlockDisplay(display);
        if (!g_handedOver.exchange(true) && g_handOver)
            g_handOver();
        for (;;)
            pause();
    }
    if (g_ending)
        return 0;
    fprintf(stderr, "The X display %s went away: Rookwell ends as at the end of the session.\n",
            display ? DisplayString(display) : "");
    EndForLostXDisplay();
    return 0;
}

} // namespace

void WatchForLostXDisplay(void* display, void (*end)(), void (*handOver)())
{
    g_end = end;
    g_handOver = handOver;
    g_guiThread = pthread_self();
    g_watching = true;
    // A write to the dead server would end the program with SIGPIPE before
    // Xlib ever calls the handler.
    std::signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(OnBrokenConnection);
    if (display)
        XSetIOErrorExitHandler(static_cast<Display*>(display), GoOn, nullptr);
}

void EndForLostXDisplay()
{
    if (!g_watching || g_ending)
        return;
    g_ending = true;
    if (g_end)
        g_end();
    fflush(nullptr);
    // Nothing the libraries would run at an exit may reach for the display
    // or wait for a device.
    _exit(0);
}
