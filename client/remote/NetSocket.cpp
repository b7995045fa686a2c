/*
 * Wraps the POSIX socket calls for both ends of a direct game. The hosting side makes a listener,
 * takes or refuses waiting calls, and reads back its own port. A CConnectAttempt goes from a host
 * lookup to a non-blocking connect: Start begins it, Check is polled until it gives kConnected or
 * kFailed, and TakeSocket then hands over the descriptor. Cancel, GiveUp and Fail each close
 * whatever is open, while m_failure keeps the cause for DescribeConnectFailure.
 */
#include "client/remote/NetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NetSocket {

int Listen(int port)
{
    // Port 0 passes, so the system chooses the port and LocalPort can read the choice back.
    if (port < 0 || port > 65535)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    // SO_REUSEADDR lets a restarted server bind the same port again while old connections on it
    // linger.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    // The backlog holds up to 4 waiting callers; on any failure the descriptor is closed so it
    // does not leak.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    MakeSocketNonBlocking(fd);
    return fd;
}

int LocalPort(int fd)
{
    sockaddr_in address = {};
    socklen_t size = sizeof(address);
    // Gives 0 for a negative descriptor or a failed query; otherwise ntohs turns the network-order
    // port back into a plain number.
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int AcceptWaiting(int listener)
{
    if (listener < 0)
        return -1;
    // A signal that interrupts accept is retried; any other failure, including no call waiting on
    // the listener, returns -1 at once.
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

int RefuseWaiting(int listener)
{
    int refused = 0;
    // Closes each call AcceptWaiting hands back until it returns -1, and counts them; 3 waiting
    // callers give 3.
    for (int fd; (fd = AcceptWaiting(listener)) >= 0; ++refused)
        close(fd);
    return refused;
}

std::string DescribeConnectFailure(const SConnectFailure& failure)
{
    // A failed lookup has no address to name, so the lookup's own description is used instead.
    if (failure.lookup != Zorlin::CHostLookup::kFound)
        return Zorlin::DescribeLookupFailure(failure.lookup, failure.host, failure.port);
    const std::string host = Zorlin::HostWithAddress(failure.host, failure.address);
    switch (failure.error) {
    // No error was recorded, for example when Start rejected the port, so the cause stays empty.
    case 0:
        return std::string();
    case ETIMEDOUT:
        return "The host " + host + " did not answer.";
    case ECONNREFUSED:
        return "The host " + host + " refused the connection.";
    default:
        return host + ": " + std::strerror(failure.error) + ".";
    }
}

CConnectAttempt::CConnectAttempt() : m_lookup(new Zorlin::CHostLookup) {}

CConnectAttempt::~CConnectAttempt()
{
    Cancel();
}

void CConnectAttempt::SetResolver(Zorlin::CHostLookup::Resolver resolver)
{
    Cancel();
    m_lookup.reset(new Zorlin::CHostLookup(std::move(resolver)));
}

void CConnectAttempt::Cancel()
{
    // Clearing m_lookingUp stops Check from asking the lookup again.
    m_lookup->Cancel();
    m_lookingUp = false;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void CConnectAttempt::GiveUp()
{
    // Records the cause at the deadline: a lookup still running counts as unanswered, and an open
    // socket counts as ETIMEDOUT.
    if (m_lookingUp)
        m_failure.lookup = Zorlin::CHostLookup::kPending;
    else if (m_fd >= 0)
        m_failure.error = ETIMEDOUT;
    Cancel();
}

CConnectAttempt::EState CConnectAttempt::Fail(int error)
{
    // The error was read by the caller before Cancel's close, so storing it afterwards loses
    // nothing.
    Cancel();
    m_failure.error = error;
    return kFailed;
}

bool CConnectAttempt::Start(const char* host, int port)
{
    Cancel();
    // A fresh record, so no cause from an earlier attempt survives into this one.
    m_failure = SConnectFailure();
    m_failure.host = Zorlin::TrimHostName(host ? host : "");
    m_failure.port = port;
    // Rejected with lookup kFound and error 0, so DescribeConnectFailure returns an empty cause.
    if (port <= 0 || port > 65535)
        return false;
    // The lookup may answer at once or stay kPending, in which case Check follows it.
    const Zorlin::CHostLookup::EState found = m_lookup->Start(m_failure.host);
    if (found == Zorlin::CHostLookup::kPending) {
        m_lookingUp = true;
        return true;
    }
    if (found != Zorlin::CHostLookup::kFound) {
        m_failure.lookup = found;
        return false;
    }
    return Connect();
}

bool CConnectAttempt::Connect()
{
    m_failure.address = m_lookup->GetAddress();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The looked-up address is already in network order, so it is stored without htonl.
    address.sin_addr.s_addr = m_failure.address;
    address.sin_port = htons(uint16_t(m_failure.port));
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd >= 0) {
        MakeSocketNonBlocking(m_fd);
        // A non-blocking connect usually returns EINPROGRESS; Check learns the outcome later.
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 || errno == EINPROGRESS)
            return true;
    }
    // errno comes from whichever of socket or connect failed.
    Fail(errno);
    return false;
}

CConnectAttempt::EState CConnectAttempt::Check(int waitMs)
{
    if (m_lookingUp) {
        const Zorlin::CHostLookup::EState found = m_lookup->Check();
        if (found == Zorlin::CHostLookup::kPending)
            return kPending;
        m_lookingUp = false;
        if (found != Zorlin::CHostLookup::kFound) {
            m_failure.lookup = found;
            return kFailed;
        }
        // The lookup has just finished, so the connect starts here and is polled below in the same
        // call.
        if (!Connect())
            return kFailed;
    }
    // No socket is open because the attempt was cancelled, given up, or its socket already taken.
    if (m_fd < 0)
        return kFailed;
    // The socket becoming writable means the connect finished, well or badly; SO_ERROR tells
    // which.
    pollfd wait = { m_fd, POLLOUT, 0 };
    const int ready = poll(&wait, 1, waitMs);
    // A timeout or an interrupting signal leaves the attempt pending for the next Check.
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return kPending;
    if (ready < 0)
        return Fail(errno);
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return Fail(errno);
    if (error != 0)
        return Fail(error);
    return kConnected;
}

// Ownership passes to the caller; setting m_fd to -1 keeps Cancel and the destructor from closing
// it.
int CConnectAttempt::TakeSocket()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

} // namespace NetSocket
