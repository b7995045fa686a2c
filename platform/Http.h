#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Fetching one web address over HTTP or HTTPS. Safe on any thread: every
// call has its own connection and touches nothing shared.
struct SHttpOptions {
    long connectSeconds = 15;
    // The whole transfer, and the longest stretch without a byte.
    long totalSeconds = 60;
    long stallSeconds = 20;
    uint64_t maxBytes = 4u << 20;
    std::string agent = "Rookwell";
};

enum class EHttpResult {
    kOk,
    kBadAddress,     // not an http: or https: address
    kNoSuchName,     // the name service knows no such name
    kNameSilent,     // the name server did not answer within the connect time
    kNoAnswer,       // nothing answered the connection within the connect time
    kCouldNotConnect, // the connection was refused
    kHttpError,      // the server answered with a status of 400 or more
    kTooLarge,
    kTimedOut,
    kRefused,        // the sink refused the bytes
    kFailed,         // anything else the transfer reports
};

struct SHttpReply {
    EHttpResult result = EHttpResult::kFailed;
    long status = 0;
    uint64_t bytes = 0;
    // The host of the address last tried, and the proxy libcurl took for it
    // ("host:port" without credentials, and its host alone; empty when it
    // went directly or libcurl did not tell).
    std::string host;
    std::string proxy;
    std::string proxyHost;
    // The failure is the proxy's: its name, its connection or its status.
    bool atProxy = false;
    // The proxy was given a user name (and password) to log in with.
    bool proxyLogin = false;
    // The status came through an HTTP proxy over plain http, which hands on
    // the host's statuses and makes its own alike.
    bool relayed = false;
};

// Receives the body as it arrives; false stops the transfer.
using HttpSink = std::function<bool(const void* data, size_t size)>;

// Redirects are followed, to http and https addresses only. libcurl
// chooses the proxy of every address from the environment, as curl does.
// Nothing outlasts the connect time waiting on a name server, the host's or
// the proxy's.
SHttpReply HttpFetch(const char* url, const HttpSink& sink, const SHttpOptions& options = SHttpOptions());

// True for an address that starts with "http://" or "https://" (any case)
// and has a host after it.
bool IsWebAddress(const char* url);

// The host of a web address, without credentials and port (an IPv6 host
// keeps its brackets); empty when url is no web address.
std::string WebAddressHost(const char* url);

// Whether the machine has a network interface up with an address other than
// loopback and link-local ones.
bool HasNetworkConnection();
