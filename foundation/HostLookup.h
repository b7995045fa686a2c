#pragma once

// Turns a host name into an IPv4 address without holding up the caller.
// The system's name service may take half a minute to give up on a silent
// name server, and it cannot be interrupted, so each lookup runs on a
// thread of its own that the owner never waits for: a lookup given up, or
// outliving its owner, ends on its own and its late answer changes nothing.
// An address written as digits is answered at once, without a thread.
// The client connects over IPv4 alone: an IPv6 address, or a name with
// IPv6 addresses only, is told as such. So is a host typed with a port.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Zorlin {

class CHostLookup {
public:
    enum EState {
        kIdle,       // nothing asked, or given up
        kPending,
        kFound,
        kNoSuchName, // the name service knows no IPv4 address by that name
        kNoAnswer,   // the name server did not answer
        kFailed,     // anything else: no thread, a broken resolver set-up
        kIPv6Address, // the host is an IPv6 address
        kNoIPv4,     // the name has IPv6 addresses only
        kBusy,       // too many lookups given up still wait on the name server
        kWithPort,   // the host has a port written after it
    };
    // What a lookup calls: getaddrinfo's result code and, on success, the
    // address in network order; EAI_ADDRFAMILY for a name whose addresses
    // are all IPv6. Tests put a resolver of their own here.
    using Resolver = std::function<int(const std::string& host, uint32_t& address)>;

    // The longest name the name service knows.
    static const size_t kMaxName = 253;
    // At most this many threads wait on the name service at once. A lookup
    // given up keeps its thread until the system's resolver gives up (half
    // a minute on a silent name server), so the bound is wide: a user who
    // cancels and joins again and again, then finds the name server back,
    // is still given a lookup at once.
    static const int kMaxWaiting = 64;

    CHostLookup();
    explicit CHostLookup(Resolver resolver);
    ~CHostLookup();
    CHostLookup(const CHostLookup&) = delete;
    CHostLookup& operator=(const CHostLookup&) = delete;

    // Starts looking host up, giving up an earlier lookup; the state tells
    // the outcome (kFound at once for an address in digits). White space
    // around host is no part of it.
    EState Start(const std::string& host);
    // Never waits.
    EState Check();
    // Waits for the answer until then at the latest; for a caller that is
    // a worker thread itself.
    EState Wait(std::chrono::steady_clock::time_point until);
    // The address found, in network order.
    uint32_t GetAddress() const { return m_address; }
    const std::string& GetHost() const { return m_host; }
    // Gives the lookup up: its thread ends on its own.
    void Cancel();

    // The resolver getaddrinfo makes, and how many lookups wait on it now.
    static int SystemResolver(const std::string& host, uint32_t& address);
    static int Waiting();

private:
    struct SShared;
    Resolver m_resolver;
    std::shared_ptr<SShared> m_shared;
    EState m_state = kIdle;
    uint32_t m_address = 0;
    std::string m_host;
};

// host without the white space of any kind that a paste leaves around it
// (line ends, tabs, no-break and other Unicode spaces).
std::string TrimHostName(const std::string& host);
// host as a message or a log line shows it: no longer than a name can be,
// its control characters escaped, so a stranger's address writes no line
// of its own.
std::string ShownHost(const std::string& host);
// What a failed lookup of host means, in a sentence for the user:
// "The name "host" could not be looked up: the name server did not answer."
// port is the one the connection uses, told when host has one of its own.
std::string DescribeLookupFailure(CHostLookup::EState state, const std::string& host, int port = 0);
// host named with the address it was found at, "board.example (10.0.1.5)",
// or as it stands when that is the address (or none was found).
std::string HostWithAddress(const std::string& host, uint32_t address);
// A failure's message: headline, then its cause after a blank line when
// one is known.
std::string WithCause(const std::string& headline, const std::string& cause);

} // namespace Zorlin
