#pragma once

// The listening and connecting steps of the direct network game, each one
// that never blocks the caller; the connection itself is a CSocketBytes.

#include <cstdint>
#include <memory>
#include <string>

#include "client/core/SocketBytes.h"
#include "foundation/HostLookup.h"

namespace NetSocket {

// A listening socket on every address at port; -1 when it cannot be made.
int Listen(int port);
// The socket's own port (for a listener made on port 0).
int LocalPort(int fd);
// A waiting connection taken from listener; -1 when none is waiting.
int AcceptWaiting(int listener);
// Refuses every connection waiting at listener (closes them at once).
int RefuseWaiting(int listener);

// Why an attempt failed, as far as it is known.
struct SConnectFailure {
    std::string host;
    int port = 0;
    uint32_t address = 0; // network order; 0 before the name was found
    // The lookup's outcome when it did not find the name; kPending when
    // the deadline came first.
    Zorlin::CHostLookup::EState lookup = Zorlin::CHostLookup::kFound;
    int error = 0; // the connection's errno; ETIMEDOUT at the deadline
};
// The cause in a sentence naming the host; empty when nothing is known.
std::string DescribeConnectFailure(const SConnectFailure& failure);

// A connection being made without waiting: the host's name is looked up on
// a thread of its own, then the connection made without blocking.
class CConnectAttempt {
public:
    enum EState { kPending, kConnected, kFailed };
    CConnectAttempt();
    ~CConnectAttempt();
    CConnectAttempt(const CConnectAttempt&) = delete;
    CConnectAttempt& operator=(const CConnectAttempt&) = delete;

    // Tests answer the lookups themselves.
    void SetResolver(Zorlin::CHostLookup::Resolver resolver);
    // Starts connecting to host (a name or an IPv4 address) at port; false
    // when it failed at once (GetFailure tells why).
    bool Start(const char* host, int port);
    // Looks again, waiting at most waitMs for the connection (never for
    // the lookup): kConnected hands the socket over through TakeSocket.
    EState Check(int waitMs);
    int TakeSocket();
    // The deadline has passed: the attempt ends as unanswered.
    void GiveUp();
    void Cancel();
    const SConnectFailure& GetFailure() const { return m_failure; }

private:
    bool Connect();
    EState Fail(int error);

    std::unique_ptr<Zorlin::CHostLookup> m_lookup;
    bool m_lookingUp = false;
    int m_fd = -1;
    SConnectFailure m_failure;
};

} // namespace NetSocket
