#include "foundation/SilentPeer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Zorlin;

namespace {

int Option(int fd, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof(value);
    EXPECT_EQ(getsockopt(fd, level, name, &value, &size), 0);
    return value;
}

} // namespace

// What the system reads back from a TCP socket keeps the promises: a dead
// connection ends within the limit, a drop of 20 s does not end it.
TEST(SilentPeer, EndsWithinTheLimitAndOutlivesAShortDrop)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EndWhenPeerSilent(fd));
    EXPECT_EQ(Option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = Option(fd, IPPROTO_TCP, TCP_KEEPIDLE);
    const int interval = Option(fd, IPPROTO_TCP, TCP_KEEPINTVL);
    const int probes = Option(fd, IPPROTO_TCP, TCP_KEEPCNT);
    const int limitMs = Option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT);
    EXPECT_EQ(limitMs, kSilentPeerLimitSeconds * 1000);
    EXPECT_LE(idle + probes * interval, kSilentPeerLimitSeconds);
    // The last word before a drop is at most idle old; the first probe after it
    // at most an interval late; some seconds are left for its answer.
    EXPECT_LE(idle + 20 + interval + 5, kSilentPeerLimitSeconds);
    close(fd);
}
