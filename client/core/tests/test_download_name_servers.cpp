// Downloads against a name server of the test's own, in a network and
// mount namespace of a child process whose resolv.conf names it: one that
// never answers, one that knows no name. Needs root; skipped without.
#include "client/core/DownloadThread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kSkipped = 77;

struct SFetch {
    std::string url;
    std::string proxy; // http_proxy, empty for none
};

struct SOutcome {
    std::string text;
    double seconds = 0;
};

bool LoopbackUp()
{
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request = {};
    std::strcpy(request.ifr_name, "lo");
    bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    ::close(s);
    return up;
}

// The child's own world: nothing but loopback, and resolv.conf naming
// 127.0.0.1 with the given options.
bool EnterOwnNetwork(const std::string& options)
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    char path[] = "/tmp/resolv-test-XXXXXX";
    int fd = ::mkstemp(path);
    const std::string text = "nameserver 127.0.0.1\noptions " + options + "\n";
    bool ready = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    ready = ready && ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    return ready && LoopbackUp();
}

// Port 53 of the child: read every query, answer "no such name" or nothing.
bool StartNameServer(bool answers)
{
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    std::thread([s, answers] {
        unsigned char packet[512];
        for (;;) {
            sockaddr_in from = {};
            socklen_t size = sizeof from;
            ssize_t n = ::recvfrom(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n < 12 || !answers)
                continue;
            packet[2] = (packet[2] | 0x80) & ~0x02; // an answer, not cut
            packet[3] = 0x80 | 3;                    // recursion available, NXDOMAIN
            ::sendto(s, packet, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), size);
        }
    }).detach();
    return true;
}

// Runs each download in a child of its own network; the notices' texts and
// how long each took. False when the namespace cannot be made.
bool DownloadBehindNameServer(const std::string& options, bool answers, long connectSeconds,
                              const std::vector<SFetch>& fetches, std::vector<SOutcome>& outcomes)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return false;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (!EnterOwnNetwork(options) || !StartNameServer(answers))
            ::_exit(kSkipped);
        for (const SFetch& fetch : fetches) {
            if (fetch.proxy.empty())
                ::unsetenv("http_proxy");
            else
                ::setenv("http_proxy", fetch.proxy.c_str(), 1);
            SDownloadRequest request;
            request.url = fetch.url;
            request.targetPath = "/nonexistent/live.cfg";
            request.isConnected = [] { return true; };
            request.http.connectSeconds = connectSeconds;
            std::string text = "(no notice)";
            const auto start = std::chrono::steady_clock::now();
            CDownloadThread::Download(request, [&text](const SWorkerNotice& notice) { text = notice.text; });
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            const std::string line = text + '\0' + std::to_string(took.count()) + '\0';
            if (::write(pipe[1], line.data(), line.size()) != ssize_t(line.size()))
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string all;
    char buffer[1024];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped)
        return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (size_t at = 0; at < all.size();) {
        SOutcome outcome;
        size_t end = all.find('\0', at);
        outcome.text = all.substr(at, end - at);
        at = end + 1;
        end = all.find('\0', at);
        outcome.seconds = std::atof(all.substr(at, end - at).c_str());
        at = end + 1;
        outcomes.push_back(outcome);
    }
    return true;
}

std::string Silent(const std::string& name)
{
    return "Could not connect.\n\nThe name \"" + name + "\" could not be looked up: the name server did not answer.";
}

// A silent name server that outlasts the connect time: the download fails
// when that time is up, not when the system's resolver gives up.
TEST(DownloadNameServers, ASilentServerEndsTheFetchAtTheConnectTime)
{
    const long connect = 2;
    std::vector<SOutcome> outcomes;
    if (!DownloadBehindNameServer("timeout:30 attempts:1", false, connect,
                                  {{"http://silent.example/live.cfg", ""},
                                   {"http://silent.example/live.cfg", "http://proxy.silent.example:3128"}},
                                  outcomes))
        GTEST_SKIP() << "no network namespace here (needs root)";
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].text, Silent("silent.example"));
    EXPECT_EQ(outcomes[1].text, Silent("proxy.silent.example")) << "the proxy's name";
    for (const SOutcome& outcome : outcomes)
        EXPECT_LT(outcome.seconds, connect + 5.0) << "the resolver waits 30 s";
}

// The system's resolver gives up on the silent server before the connect
// time is up, which libcurl reports as a name not found; and a server that
// says the name does not exist.
TEST(DownloadNameServers, SilenceIsToldFromANameThatDoesNotExist)
{
    std::vector<SOutcome> silent;
    if (!DownloadBehindNameServer("timeout:1 attempts:1", false, 3,
                                  {{"http://gone.example/live.cfg", ""},
                                   {"http://gone.example/live.cfg", "http://proxy.gone.example:3128"}},
                                  silent))
        GTEST_SKIP() << "no network namespace here (needs root)";
    ASSERT_EQ(silent.size(), 2u);
    EXPECT_EQ(silent[0].text, Silent("gone.example"));
    EXPECT_EQ(silent[1].text, Silent("proxy.gone.example"));

    std::vector<SOutcome> missing;
    ASSERT_TRUE(DownloadBehindNameServer("timeout:30 attempts:1", true, 15,
                                         {{"http://nosuch.example/live.cfg", ""},
                                          {"http://nosuch.example/live.cfg", "http://proxy.nosuch.example:3128"},
                                          {"https://nosuch.example/live.cfg", "http://proxy.nosuch.example:3128"}},
                                         missing));
    ASSERT_EQ(missing.size(), 3u);
    const std::string noSuch = "Could not connect.\n\nThe name \"%\" could not be looked up: there is no such name.";
    auto named = [&noSuch](const std::string& name) { return std::string(noSuch).replace(noSuch.find('%'), 1, name); };
    EXPECT_EQ(missing[0].text, named("nosuch.example"));
    EXPECT_EQ(missing[1].text, named("proxy.nosuch.example"));
    EXPECT_EQ(missing[2].text, named("nosuch.example")) << "https takes no http_proxy";
}

} // namespace
