#pragma once

// A TCP connection whose other end goes silent without closing it (a laptop
// that leaves its network or sleeps, a router that forgets the connection, a
// cable pulled) is ended by the system within a bounded time, whether or not
// we have something to send: its reads then fail as a broken connection's
// do. Nothing is added to what the programs send each other; the other end's
// system answers the probes, whatever program runs there.

namespace Zorlin {

// At most this long without anything back (data, an acknowledgement or an
// answer to a probe) and a connection ends.
const int kSilentPeerLimitSeconds = 45;

// Sets the time-outs on a connected TCP socket; false when the socket does
// not take them.
bool EndWhenPeerSilent(int fd);

} // namespace Zorlin
