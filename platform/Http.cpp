#include "platform/Http.h"

#include "foundation/HostLookup.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// What libcurl's result says, with what the handle knows of how far it got.
void Classify(CURLcode code, CURL* curl, const STransfer& transfer, SHttpReply& reply)
{
    const bool viaProxy = !reply.proxy.empty();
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
        reply.atProxy = viaProxy;
        reply.result = EHttpResult::kCouldNotConnect;
        return;
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t lookedUp = 0;
        curl_off_t connected = 0;
        curl_easy_getinfo(curl, CURLINFO_NAMELOOKUP_TIME_T, &lookedUp);
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        // The first hop is the proxy when there is one.
        reply.atProxy = viaProxy && connected == 0;
        reply.result = lookedUp == 0    ? EHttpResult::kNameSilent
                       : connected == 0 ? EHttpResult::kNoAnswer
                                        : EHttpResult::kTimedOut;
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

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// no_proxy as libcurl reads it: "*" for every host, else names and domains
// separated by commas or blanks, a leading dot allowed.
bool NoProxyCovers(const std::string& list, std::string host)
{
    if (list == "*")
        return true;
    if (host.size() > 1 && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    host = Lower(host);
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find_first_of(", \t", start);
        std::string entry = Lower(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? list.size() : end + 1;
        if (!entry.empty() && entry[0] == '.')
            entry.erase(0, 1);
        if (entry.empty())
            continue;
        const size_t cut = host.size() - entry.size();
        if (host == entry ||
            (host.size() > entry.size() && host[cut - 1] == '.' && host.compare(cut, entry.size(), entry) == 0))
            return true;
    }
    return false;
}

void SetOptions(CURL* curl, const char* url, const std::string& proxy, STransfer& transfer,
                const SHttpOptions& options)
{
    curl_easy_setopt(curl, CURLOPT_URL, url);
    // Set even when empty: libcurl then reads no proxy of its own.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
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

std::string ProxyFor(const char* url, const EnvironmentReader& environment)
{
    auto read = [&environment](const char* lower, const char* upper) {
        const char* value = environment(lower);
        if ((!value || !*value) && upper)
            value = environment(upper);
        return std::string(value ? value : "");
    };
    const std::string host = WebAddressHost(url);
    if (host.empty() || NoProxyCovers(read("no_proxy", "NO_PROXY"), host))
        return std::string();
    // HTTP_PROXY is left alone: a web server's scripts get it from the request.
    std::string proxy =
        strncasecmp(url, "https:", 6) == 0 ? read("https_proxy", "HTTPS_PROXY") : read("http_proxy", nullptr);
    return proxy.empty() ? read("all_proxy", "ALL_PROXY") : proxy;
}

std::string ProxyShown(const std::string& proxy)
{
    std::string shown = proxy;
    const size_t scheme = shown.find("://");
    if (scheme != std::string::npos)
        shown.erase(0, scheme + 3);
    shown = shown.substr(0, shown.find_first_of("/?#"));
    const size_t at = shown.rfind('@');
    return at == std::string::npos ? shown : shown.substr(at + 1);
}

std::string ProxyHost(const std::string& proxy)
{
    return WebAddressHost(("http://" + ProxyShown(proxy)).c_str());
}

SHttpReply HttpFetch(const char* url, const HttpSink& sink, const SHttpOptions& options)
{
    SHttpReply reply;
    if (!IsWebAddress(url)) {
        reply.result = EHttpResult::kBadAddress;
        return reply;
    }
    reply.host = WebAddressHost(url);
    const std::string proxy = ProxyFor(url, [](const char* name) { return std::getenv(name); });
    reply.proxy = ProxyShown(proxy);
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return reply;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.connectSeconds);
    STransfer transfer;
    transfer.sink = &sink;
    transfer.maxBytes = options.maxBytes;
    SetOptions(curl, url, proxy, transfer, options);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* last = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last) == CURLE_OK && IsWebAddress(last))
        reply.host = WebAddressHost(last);
    Classify(code, curl, transfer, reply);
    curl_easy_cleanup(curl);
    if (reply.result == EHttpResult::kNoSuchName)
        reply.result = LookUpAgain(reply.atProxy ? ProxyHost(proxy) : reply.host, deadline);
    if (reply.result == EHttpResult::kOk && reply.status >= 400)
        reply.result = EHttpResult::kHttpError;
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
