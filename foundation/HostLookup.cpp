#include "foundation/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Zorlin {

namespace {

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
    case EAI_ADDRFAMILY:
        return CHostLookup::kNoSuchName;
    case EAI_AGAIN:
        return CHostLookup::kNoAnswer;
    default:
        return CHostLookup::kFailed;
    }
}

} // namespace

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
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0)
        return code;
    if (!found)
        return EAI_NONAME;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

int CHostLookup::Waiting()
{
    return g_waiting.load();
}

CHostLookup::EState CHostLookup::Start(const std::string& host)
{
    Cancel();
    m_host = host;
    m_address = 0;
    in_addr digits = {};
    if (host.empty() || host.size() > kMaxName || host.find('\0') != std::string::npos) {
        m_state = kNoSuchName;
        return m_state;
    }
    if (inet_pton(AF_INET, host.c_str(), &digits) == 1) {
        m_address = digits.s_addr;
        m_state = kFound;
        return m_state;
    }
    if (g_waiting.fetch_add(1) >= kMaxWaiting) {
        g_waiting.fetch_sub(1);
        m_state = kNoAnswer;
        return m_state;
    }
    std::shared_ptr<SShared> shared = std::make_shared<SShared>();
    try {
        std::thread([shared, host, resolver = m_resolver] {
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
        m_shared->answered.wait_until(hold, until, [this] { return m_shared->done; });
    }
    return Check();
}

void CHostLookup::Cancel()
{
    m_shared.reset();
    if (m_state == kPending)
        m_state = kIdle;
}

std::string DescribeLookupFailure(CHostLookup::EState state, const std::string& host)
{
    const std::string name = "The name \"" + host + "\" could not be looked up: ";
    switch (state) {
    case CHostLookup::kNoSuchName:
        return name + "there is no such name.";
    case CHostLookup::kNoAnswer:
    case CHostLookup::kPending:
        return name + "the name server did not answer.";
    case CHostLookup::kFailed:
        return name + "the name service failed.";
    default:
        return std::string();
    }
}

std::string HostWithAddress(const std::string& host, uint32_t address)
{
    char dotted[INET_ADDRSTRLEN] = "";
    in_addr digits = {};
    digits.s_addr = address;
    if (address == 0 || !inet_ntop(AF_INET, &digits, dotted, sizeof(dotted)) || host == dotted)
        return host;
    return host + " (" + dotted + ")";
}

std::string WithCause(const std::string& headline, const std::string& cause)
{
    return cause.empty() ? headline : headline + "\n\n" + cause;
}

} // namespace Zorlin
