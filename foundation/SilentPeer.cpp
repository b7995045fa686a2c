#include "foundation/SilentPeer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace Zorlin {

namespace {

// While nothing is sent, a probe goes out after 10 s without a word from the
// other end, then every 5 s; while something waits for its acknowledgement,
// TCP resends it. Either way the connection ends once nothing has come back
// for the limit (the user time-out rules both). A drop of 20 s ends at most
// 30 s after the last word, and the next probe, at most 5 s later, finds the
// way open again: 10 s to spare. A dead connection ends 45 s after the last
// word, or, when a send starts within that time, 45 s after that send: within
// 90 s in all.
const int kIdleSeconds = 10;
const int kProbeIntervalSeconds = 5;
// What a system that knows no user time-out goes by: the same limit.
const int kProbes = (kSilentPeerLimitSeconds - kIdleSeconds) / kProbeIntervalSeconds;

bool SetInt(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

} // namespace

bool EndWhenPeerSilent(int fd)
{
    if (fd < 0)
        return false;
    bool set = SetInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    set = SetInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, kIdleSeconds) && set;
    set = SetInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, kProbeIntervalSeconds) && set;
    set = SetInt(fd, IPPROTO_TCP, TCP_KEEPCNT, kProbes) && set;
    set = SetInt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, kSilentPeerLimitSeconds * 1000) && set;
    return set;
}

} // namespace Zorlin
