#include "platform/Http.h"

#include "foundation/HostLookup.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct STransfer {
    const HttpSink* sink;
    uint64_t maxBytes;
    uint64_t bytes = 0;
    bool tooLarge = false;
    bool refused = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    STransfer& transfer = *static_cast<STransfer*>(user);
    size_t n = size * count;
    if (transfer.bytes + n > transfer.maxBytes) {
        transfer.tooLarge = true;
        return 0;
    }
    if (n > 0 && !(*transfer.sink)(data, n)) {
        transfer.refused = true;
        return 0;
    }
    transfer.bytes += n;
    return n;
}

using Clock = std::chrono::steady_clock;
using Zorlin::CHostLookup;

// The address libcurl is on, as its own texts tell (CURLOPT_VERBOSE): a
// followed redirect starts the next address, and for each it names the
// variable it took a proxy from. Only the name is kept: the value may hold
// a password.
struct SHop {
    long redirects = 0;
    std::string proxyVariable; // empty: this address went directly
    // Its share of the timers and of the headers received, which add up
    // over the redirects, starts here.
    curl_off_t lookedUp = 0;
    curl_off_t connected = 0;
    long headers = 0;
};

int OnText(CURL* curl, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_TEXT)
        return 0;
    SHop& hop = *static_cast<SHop*>(user);
    const std::string_view text(data, size);
    constexpr std::string_view kRedirect = "Issue another request to this URL:";
    constexpr std::string_view kProxy = "Uses proxy env variable ";
    if (text.substr(0, kRedirect.size()) == kRedirect) {
        ++hop.redirects;
        hop.proxyVariable.clear();
        curl_easy_getinfo(curl, CURLINFO_NAMELOOKUP_TIME_T, &hop.lookedUp);
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &hop.connected);
        curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &hop.headers);
    } else if (text.substr(0, kProxy.size()) == kProxy) {
        std::string_view name = text.substr(kProxy.size());
        name = name.substr(0, std::min<size_t>(name.find(' '), 64));
        // no_proxy is told of the same way, and names no proxy.
        if (name != "no_proxy" && name != "NO_PROXY")
            hop.proxyVariable = name;
    }
    return 0;
}

// A SOCKS proxy passes the host's answers on without a word of its own.
enum class ERoute { kUnknown, kDirect, kHttpProxy, kSocksProxy };

// The proxy as libcurl reads the variable's value, named by its host and
// port alone.
ERoute NameProxy(const char* value, SHttpReply& reply)
{
    CURLU* address = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* user = nullptr;
    ERoute route = ERoute::kUnknown;
    if (address &&
        curl_url_set(address, CURLUPART_URL, value, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(address, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(address, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        route = strncasecmp(scheme, "socks", 5) == 0 ? ERoute::kSocksProxy : ERoute::kHttpProxy;
        reply.proxyHost = host;
        reply.proxy = host;
        if (curl_url_get(address, CURLUPART_PORT, &port, 0) == CURLUE_OK)
            reply.proxy += std::string(":") + port;
        reply.proxyLogin = curl_url_get(address, CURLUPART_USER, &user, 0) == CURLUE_OK;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(user);
    curl_url_cleanup(address);
    return route;
}

bool ThroughProxy(ERoute route)
{
    return route == ERoute::kHttpProxy || route == ERoute::kSocksProxy;
}

// Whether the last address went through a proxy, and which.
ERoute LastRoute(CURL* curl, const SHop& hop, SHttpReply& reply)
{
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    // A redirect untold: the texts are not the ones read here.
    if (hop.redirects < redirects)
        return ERoute::kUnknown;
    if (hop.proxyVariable.empty()) {
#if LIBCURL_VERSION_NUM >= 0x080700
        long used = 0;
        if (curl_easy_getinfo(curl, CURLINFO_USED_PROXY, &used) == CURLE_OK && used)
            return ERoute::kUnknown;
#endif
        return ERoute::kDirect;
    }
    const char* value = std::getenv(hop.proxyVariable.c_str());
    return value ? NameProxy(value, reply) : ERoute::kUnknown;
}

// What libcurl's result says, with what the handle knows of how far the
// last address got and the route it took.
void Classify(CURLcode code, CURL* curl, const STransfer& transfer, const SHop& hop, ERoute route,
              SHttpReply& reply)
{
    // A proxy that answered the tunnel's request with an error.
    long tunnel = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    if (code != CURLE_OK && tunnel >= 300) {
        reply.atProxy = true;
        reply.status = tunnel;
        reply.result = EHttpResult::kHttpError;
        return;
    }
    switch (code) {
    case CURLE_OK:
        reply.result = EHttpResult::kOk;
        return;
    case CURLE_WRITE_ERROR:
        reply.result = transfer.tooLarge ? EHttpResult::kTooLarge
                       : transfer.refused ? EHttpResult::kRefused
                                          : EHttpResult::kFailed;
        return;
    case CURLE_FILESIZE_EXCEEDED:
        reply.result = EHttpResult::kTooLarge;
        return;
    case CURLE_HTTP_RETURNED_ERROR:
        reply.result = EHttpResult::kHttpError;
        return;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        reply.result = EHttpResult::kBadAddress;
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        reply.atProxy = true;
        reply.result = EHttpResult::kNoSuchName;
        return;
    case CURLE_COULDNT_RESOLVE_HOST:
        reply.result = EHttpResult::kNoSuchName;
        return;
    case CURLE_COULDNT_CONNECT:
        reply.atProxy = ThroughProxy(route);
        reply.result = route == ERoute::kUnknown ? EHttpResult::kFailed : EHttpResult::kCouldNotConnect;
        return;
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t lookedUp = 0;
        curl_off_t connected = 0;
        long headers = 0;
        curl_easy_getinfo(curl, CURLINFO_NAMELOOKUP_TIME_T, &lookedUp);
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &headers);
        const bool named = lookedUp > hop.lookedUp;
        // A reused connection adds no connect time: a status from this
        // address says as well that it was reached.
        const bool reached = connected > hop.connected || headers > hop.headers;
        // The first connection is the proxy's when there is one.
        reply.atProxy = ThroughProxy(route) && !reached;
        reply.result = reached                      ? EHttpResult::kTimedOut
                       : route == ERoute::kUnknown ? EHttpResult::kFailed
                       : named                     ? EHttpResult::kNoAnswer
                                                   : EHttpResult::kNameSilent;
        return;
    }
    default:
        reply.result = EHttpResult::kFailed;
        return;
    }
}

// libcurl says only that a name was not found, also when the system's
// resolver gave up on a silent name server before the connect time ran
// out. Asking again within what is left of that time tells the two apart:
// a missing name is answered at once, a silent server stays silent.
EHttpResult LookUpAgain(const std::string& name, Clock::time_point deadline)
{
    deadline = std::max(deadline, Clock::now() + std::chrono::seconds(1));
    CHostLookup lookup;
    lookup.Start(name);
    switch (lookup.Wait(deadline)) {
    case CHostLookup::kNoSuchName:
        return EHttpResult::kNoSuchName;
    case CHostLookup::kNoAnswer:
    case CHostLookup::kPending:
        return EHttpResult::kNameSilent;
    default:
        return EHttpResult::kFailed;
    }
}

void SetOptions(CURL* curl, const char* url, STransfer& transfer, SHop& hop, const SHttpOptions& options)
{
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Threads call this: no signals for the resolver's time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectSeconds);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A name lookup cut off by the connect time is left to end on its own:
    // without this the cleanup waits for the system's resolver to give up.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.totalSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Its texts tell the route of each address; nothing of them is shown.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &OnText);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &hop);
}

bool IsLinkLocal(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (ip >> 16) == 0xA9FE; // 169.254/16
    }
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return IN6_IS_ADDR_LINKLOCAL(&ip) || IN6_IS_ADDR_LOOPBACK(&ip);
}

} // namespace

bool IsWebAddress(const char* url)
{
    if (!url)
        return false;
    size_t skip = 0;
    if (strncasecmp(url, "http://", 7) == 0)
        skip = 7;
    else if (strncasecmp(url, "https://", 8) == 0)
        skip = 8;
    else
        return false;
    const char* host = url + skip;
    return *host && *host != '/' && *host != '?' && *host != '#';
}

std::string WebAddressHost(const char* url)
{
    if (!IsWebAddress(url))
        return std::string();
    const std::string address = url;
    size_t start = address.find("//") + 2;
    size_t end = address.find_first_of("/?#", start);
    std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

SHttpReply HttpFetch(const char* url, const HttpSink& sink, const SHttpOptions& options)
{
    SHttpReply reply;
    if (!IsWebAddress(url)) {
        reply.result = EHttpResult::kBadAddress;
        return reply;
    }
    reply.host = WebAddressHost(url);
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return reply;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.connectSeconds);
    STransfer transfer;
    transfer.sink = &sink;
    transfer.maxBytes = options.maxBytes;
    SHop hop;
    SetOptions(curl, url, transfer, hop, options);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* last = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last) != CURLE_OK || !IsWebAddress(last))
        last = url;
    reply.host = WebAddressHost(last);
    const bool plain = strncasecmp(last, "http://", 7) == 0;
    const ERoute route = LastRoute(curl, hop, reply);
    Classify(code, curl, transfer, hop, route, reply);
    curl_easy_cleanup(curl);
    if (reply.result == EHttpResult::kOk && reply.status >= 400)
        reply.result = EHttpResult::kHttpError;
    // Only a proxy asks for a login with 407, and a SOCKS one has no words.
    if (reply.result == EHttpResult::kHttpError && reply.status == 407 &&
        (route == ERoute::kHttpProxy || route == ERoute::kUnknown))
        reply.atProxy = true;
    reply.relayed = reply.result == EHttpResult::kHttpError && !reply.atProxy && route == ERoute::kHttpProxy && plain;
    const std::string& name = reply.atProxy ? reply.proxyHost : reply.host;
    if (reply.result == EHttpResult::kNoSuchName && !name.empty())
        reply.result = LookUpAgain(name, deadline);
    reply.bytes = transfer.bytes;
    return reply;
}

bool HasNetworkConnection()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        connected = !IsLinkLocal(address);
    }
    freeifaddrs(list);
    return connected;
}
