#pragma once

#include "platform/Http.h"

#include <string>

// What went wrong with a fetch, in a sentence for the user that names the
// host or the proxy ("The proxy proxy.example:3128 did not answer."); empty
// when nothing more is known than that it failed.
std::string DescribeFetchFailure(const SHttpReply& reply);
// A failed fetch's message: lead, then after a blank line the cause, or
// advice when the cause is not known (and nothing more when that is empty).
std::string FetchFailureText(const std::string& lead, const std::string& advice, const SHttpReply& reply);
