/*
 * Decides whether an address can be reached, gives the two live-content addresses from the program
 * settings with built-in fallbacks, and downloads a URL into a file. FetchUrl wraps HttpFetch with
 * a sink that writes each received chunk to the caller's file. It caps the byte limit at what an
 * unsigned count can report, so the returned length always fits.
 */
#include "client/core/Internet.h"

#include "client/core/AppServices.h"
#include "foundation/Config.h"
#include "foundation/File.h"

#include <strings.h>

#include <cctype>
#include <climits>

namespace {

const char* const kLiveContentDefault = "https://www.pemberlode.example/rookwell/live/live.cfg";
const char* const kVersionFileDefault = "https://www.pemberlode.example/rookwell/live/version.cfg";

bool IsIpv4Loopback(const std::string& host)
{
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t dot = host.find('.', i);
        std::string part = host.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        if (part.empty() || part.size() > 3)
            return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        if (std::stoi(part) > 255 || (parts == 0 && part != "127"))
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        i = dot + 1;
    }
    return parts == 4;
}

std::string ProgramAddress(const char* key, const char* fallback)
{
    // A setting that is missing, empty or only blanks falls back to the built-in address.
    Zorlin::CString value = GetAppServices().GetProgramSettings().GetValueOr(key, "");
    value.Trim();
    return value.IsEmpty() ? fallback : value.GetText();
}

} // namespace

bool IsInternetConnected()
{
    return HasNetworkConnection();
}

bool IsInternetConnected(const std::string& address)
{
    return IsLoopbackAddress(address) || IsInternetConnected();
}

bool IsLoopbackAddress(const std::string& address)
{
    const std::string host = WebAddressHost(address.c_str());
    // strcasecmp makes "LOCALHOST" match too, while the IPv6 form is compared as the exact
    // bracketed host text.
    return strcasecmp(host.c_str(), "localhost") == 0 || host == "[::1]" || IsIpv4Loopback(host);
}

std::string LiveContentAddress()
{
    return ProgramAddress(".live.content", kLiveContentDefault);
}

std::string VersionFileAddress()
{
    return ProgramAddress(".live.version", kVersionFileDefault);
}

unsigned FetchUrl(const char* url, Zorlin::CFile& out)
{
    return FetchUrl(url, out, SHttpOptions());
}

unsigned FetchUrl(const char* url, Zorlin::CFile& out, const SHttpOptions& options, SHttpReply* replyOut)
{
    // Capping at UINT_MAX keeps the length of any accepted body representable in the unsigned
    // return value.
    SHttpOptions capped = options;
    if (capped.maxBytes > uint64_t(UINT_MAX))
        capped.maxBytes = UINT_MAX;
    HttpSink sink = [&out](const void* data, size_t size) {
        // Returning false stops the fetch when a chunk is too large for one Write call or the file
        // takes fewer bytes than it was given.
        return size <= UINT_MAX && out.Write(data, unsigned(size)) && out.GetLastWriteCount() == size;
    };
    SHttpReply reply = HttpFetch(url, sink, capped);
    if (replyOut)
        *replyOut = reply;
    // Any result other than kOk gives 0, even when part of the body already reached out.
    return reply.result == EHttpResult::kOk ? unsigned(reply.bytes) : 0;
}
