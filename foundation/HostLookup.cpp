/*
 * Resolves a host to an IPv4 address off the caller's thread and words the outcome for the user.
 * Start trims and screens the host, answering empty, overlong, digit, IPv6 and port forms at once.
 * Any other host goes to a detached thread that runs the resolver and stores its code and address
 * in an SShared, which both sides hold through a shared_ptr. Check and Wait read that record under
 * its lock, and Cancel drops the owner's hold. One process-wide counter bounds the threads out at
 * once.
 */
#include "foundation/HostLookup.h"

#include "foundation/NameText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace Zorlin {

namespace {

// Counts threads started and not yet answered, across every CHostLookup. Start raises it before
// the thread exists. The thread lowers it once its resolver returns, or Start does when no thread
// could be made.
std::atomic<int> g_waiting(0);

CHostLookup::EState StateOf(int code)
{
    switch (code) {
    case 0:
        return CHostLookup::kFound;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return CHostLookup::kNoSuchName;
    case EAI_ADDRFAMILY:
        return CHostLookup::kNoIPv4;
    case EAI_AGAIN:
        return CHostLookup::kNoAnswer;
    default:
        return CHostLookup::kFailed;
    }
}

// Returns getaddrinfo's code, and a success with an empty list counts as no such name. Only the
// first result's address is kept, read as an IPv4 one, so SystemResolver passes an address only
// with AF_INET.
int LookUp(const std::string& host, int family, uint32_t* address)
{
    addrinfo hints = {};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0)
        return code;
    if (!found)
        return EAI_NONAME;
    if (address)
        *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

// "::1", "[::1]" or "fe80::1%eth0".
bool IsIPv6Address(std::string host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    host = host.substr(0, host.find('%'));
    in6_addr digits = {};
    return inet_pton(AF_INET6, host.c_str(), &digits) == 1;
}

// host without the port written after it ("board.example:2000", "[::1]:80");
// empty when it has none. An IPv6 address's last group is no port.
std::string WithoutPort(const std::string& host)
{
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || colon + 1 == host.size() ||
        host.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        return std::string();
    const std::string bare = host.substr(0, colon);
    // Traced: "board.example:2000" gives "board.example" and "[::1]:80" gives "[::1]". "fe80::1"
    // would leave "fe80:", which still has a colon, so it gives "" and its last group is not taken
    // for a port.
    return bare.find(':') == std::string::npos || bare.front() == '[' ? bare : std::string();
}

// White space a paste may bring: ASCII's, then Unicode's in UTF-8 (NEL,
// no-break, the typographic spaces, zero-width ones and the byte-order mark).
const char* const kSpaces[] = {
    " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE2\x81\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF",
};

// The length of the white space that text starts (or ends) with at its
// first (last) character; 0 for none.
size_t SpaceAt(const std::string& text, bool atEnd)
{
    for (const char* space : kSpaces) {
        const size_t n = std::strlen(space);
        if (text.size() >= n && text.compare(atEnd ? text.size() - n : 0, n, space) == 0)
            return n;
    }
    return 0;
}

} // namespace

std::string TrimHostName(const std::string& host)
{
    std::string trimmed = host;
    while (const size_t n = SpaceAt(trimmed, false))
        trimmed.erase(0, n);
    while (const size_t n = SpaceAt(trimmed, true))
        trimmed.erase(trimmed.size() - n);
    return trimmed;
}

std::string ShownHost(const std::string& host)
{
    const CString cut = CutCharacters(CString(host.c_str()), int(CHostLookup::kMaxName));
    return EscapeForLog(cut).GetText();
}

// What the thread and its owner share; whichever lets go last frees it.
struct CHostLookup::SShared {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    int code = EAI_AGAIN;
    uint32_t address = 0;
};

CHostLookup::CHostLookup() : m_resolver(&CHostLookup::SystemResolver) {}

CHostLookup::CHostLookup(Resolver resolver) : m_resolver(std::move(resolver)) {}

CHostLookup::~CHostLookup()
{
    Cancel();
}

int CHostLookup::SystemResolver(const std::string& host, uint32_t& address)
{
    const int code = LookUp(host, AF_INET, &address);
    // A found address, or any failure other than a missing name, is returned as it stands. Only a
    // name that IPv4 does not know goes on to the IPv6 question.
    const EState state = StateOf(code);
    if (state != kNoSuchName && state != kNoIPv4)
        return code;
    // Known, but by IPv6 addresses alone: that is what the user is told.
    return LookUp(host, AF_INET6, nullptr) == 0 ? EAI_ADDRFAMILY : EAI_NONAME;
}

int CHostLookup::Waiting()
{
    return g_waiting.load();
}

CHostLookup::EState CHostLookup::Start(const std::string& host)
{
    // The earlier lookup is dropped first, so its thread's answer, however late, is never read as
    // this host's.
    Cancel();
    m_host = TrimHostName(host);
    m_address = 0;
    in_addr digits = {};
    // A NUL inside would cut the name short at c_str, so such a host is refused without a thread,
    // like an empty or overlong one.
    if (m_host.empty() || m_host.size() > kMaxName || m_host.find('\0') != std::string::npos) {
        m_state = kNoSuchName;
        return m_state;
    }
    if (inet_pton(AF_INET, m_host.c_str(), &digits) == 1) {
        m_address = digits.s_addr;
        m_state = kFound;
        return m_state;
    }
    const std::string bare = WithoutPort(m_host);
    // Both forms are tried so that "[::1]:80" reads as an IPv6 address and not as a host with a
    // port. Its bare form "[::1]" parses once the brackets are stripped.
    if (IsIPv6Address(m_host) || IsIPv6Address(bare)) {
        m_state = kIPv6Address;
        return m_state;
    }
    if (!bare.empty()) {
        m_state = kWithPort;
        return m_state;
    }
    // fetch_add returns the count before this lookup: with 64 already out, the 65th undoes its
    // increment at once and is told kBusy.
    if (g_waiting.fetch_add(1) >= kMaxWaiting) {
        g_waiting.fetch_sub(1);
        m_state = kBusy;
        return m_state;
    }
    std::shared_ptr<SShared> shared = std::make_shared<SShared>();
    try {
        // The thread copies the shared record, the host and the resolver and never touches this
        // object, so it may outlive its owner.
        std::thread([shared, host = m_host, resolver = m_resolver] {
            uint32_t address = 0;
            const int code = resolver(host, address);
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->code = code;
            shared->address = address;
            shared->done = true;
            shared->answered.notify_all();
            g_waiting.fetch_sub(1);
        }).detach();
    } catch (const std::exception&) {
        g_waiting.fetch_sub(1);
        m_state = kFailed;
        return m_state;
    }
    m_shared = shared;
    m_state = kPending;
    return m_state;
}

CHostLookup::EState CHostLookup::Check()
{
    if (m_state != kPending || !m_shared)
        return m_state;
    std::lock_guard<std::mutex> hold(m_shared->lock);
    if (!m_shared->done)
        return m_state;
    m_state = StateOf(m_shared->code);
    m_address = m_shared->address;
    // A name that the name service answers with no address is no such name.
    if (m_state == kFound && m_address == 0)
        m_state = kNoSuchName;
    return m_state;
}

CHostLookup::EState CHostLookup::Wait(std::chrono::steady_clock::time_point until)
{
    if (m_state == kPending && m_shared) {
        std::unique_lock<std::mutex> hold(m_shared->lock);
        // Returns at the deadline or once the thread sets done. Check then reads whichever it is,
        // so a wait that timed out still reports kPending.
        m_shared->answered.wait_until(hold, until, [this] { return m_shared->done; });
    }
    return Check();
}

void CHostLookup::Cancel()
{
    // The thread keeps its own share of the record, which is freed when the thread ends. A
    // finished state is left as it was.
    m_shared.reset();
    if (m_state == kPending)
        m_state = kIdle;
}

std::string DescribeLookupFailure(CHostLookup::EState state, const std::string& host, int port)
{
    const std::string shown = "\"" + ShownHost(host) + "\"";
    const std::string name = "The name " + shown + " could not be looked up: ";
    switch (state) {
    case CHostLookup::kNoSuchName:
        return name + "there is no such name.";
    case CHostLookup::kNoAnswer:
    // A wait that ran out while the lookup was pending reads to the user as a server that did not
    // answer.
    case CHostLookup::kPending:
        return name + "the name server did not answer.";
    case CHostLookup::kFailed:
        return name + "the name service failed.";
    case CHostLookup::kBusy:
        return name + "too many earlier lookups still wait for the name server.";
    case CHostLookup::kIPv6Address:
        return "The address " + shown + " is an IPv6 address, and connections are made over IPv4 only.";
    case CHostLookup::kNoIPv4:
        return "The name " + shown + " has IPv6 addresses only, and connections are made over IPv4 only.";
    case CHostLookup::kWithPort:
        return "The address " + shown + " has a port, and connections are made to port " + std::to_string(port) +
               " only.";
    default:
        return std::string();
    }
}

std::string HostWithAddress(const std::string& host, uint32_t address)
{
    char dotted[INET_ADDRSTRLEN] = "";
    in_addr digits = {};
    digits.s_addr = address;
    const std::string shown = ShownHost(host);
    if (address == 0 || !inet_ntop(AF_INET, &digits, dotted, sizeof(dotted)) || host == dotted)
        return shown;
    return shown + " (" + dotted + ")";
}

std::string WithCause(const std::string& headline, const std::string& cause)
{
    return cause.empty() ? headline : headline + "\n\n" + cause;
}

} // namespace Zorlin
