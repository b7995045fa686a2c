/*
 * Turns a failed HTTP reply into one sentence for the user, naming the proxy when the failure
 * happened there and the host otherwise. FetchFailureText puts that cause, or the caller's advice
 * when no cause is known, under a lead.
 */
#include "client/core/FetchFailure.h"

#include "foundation/HostLookup.h"

using Zorlin::CHostLookup;

std::string DescribeFetchFailure(const SHttpReply& reply)
{
    const std::string who = reply.atProxy ? "The proxy " + reply.proxy : "The host " + reply.host;
    const std::string name = reply.atProxy ? reply.proxyHost : reply.host;
    // Without a name to tell there is no sentence, and the caller falls back to its advice.
    if (name.empty())
        return std::string();
    switch (reply.result) {
    case EHttpResult::kNoSuchName:
    case EHttpResult::kNameSilent: {
        const std::string failure = Zorlin::DescribeLookupFailure(
            reply.result == EHttpResult::kNoSuchName ? CHostLookup::kNoSuchName : CHostLookup::kNoAnswer, name);
        // "The name …" becomes "The proxy's name …".
        return reply.atProxy ? "The proxy's " + failure.substr(4) : failure;
    }
    case EHttpResult::kNoAnswer:
        return who + " did not answer.";
    case EHttpResult::kCouldNotConnect:
        return who + " refused the connection.";
    case EHttpResult::kHttpError:
        // A 407 from the proxy reads as a refused login when a login was sent, and as a request
        // for one when none was.
        if (reply.atProxy && reply.status == 407)
            return who + (reply.proxyLogin ? " did not accept the user name and password."
                                           : " asked for a user name and password.");
        // A status of zero or less carries no number worth telling.
        if (reply.status <= 0)
            return std::string();
        if (reply.relayed)
            return "The error " + std::to_string(reply.status) + " for the host " + reply.host +
                   " came through the proxy " + reply.proxy + ".";
        return who + " answered with the error " + std::to_string(reply.status) + ".";
    case EHttpResult::kTimedOut:
        return who + " stopped sending.";
    case EHttpResult::kTooLarge:
        return who + " sent more than expected.";
    default:
        return std::string();
    }
}

std::string FetchFailureText(const std::string& lead, const std::string& advice, const SHttpReply& reply)
{
    const std::string cause = DescribeFetchFailure(reply);
    return Zorlin::WithCause(lead, cause.empty() ? advice : cause);
}
