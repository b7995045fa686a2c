// Name lookups that never hold up their owner, against a resolver held shut
// as a silent name server holds the system's.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/HostLookup.h"
#include "testsupport/HeldResolver.h"

using Zorlin::CHostLookup;

namespace {

// Waits for the lookup's thread to hand its answer over.
CHostLookup::EState Settled(CHostLookup& lookup)
{
    while (lookup.Check() == CHostLookup::kPending)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return lookup.Check();
}

void WaitNoneWaiting()
{
    while (CHostLookup::Waiting() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(HostLookup, TheOwnerNeverWaitsAndLearnsTheAnswerWhenItComes)
{
    auto gate = RookwellTest::CHeldResolver::Make();
    CHostLookup lookup(gate->Resolver());
    EXPECT_EQ(lookup.Start("board.example"), CHostLookup::kPending);
    gate->WaitAsked(1);
    EXPECT_EQ(lookup.Check(), CHostLookup::kPending);
    gate->Open(0, htonl(0x0A000105));
    EXPECT_EQ(Settled(lookup), CHostLookup::kFound);
    EXPECT_EQ(lookup.GetAddress(), htonl(0x0A000105));

    // Digits need no name service; the system's own files answer localhost.
    CHostLookup digits([](const std::string&, uint32_t&) { return EAI_FAIL; });
    EXPECT_EQ(digits.Start("192.168.7.9"), CHostLookup::kFound);
    EXPECT_EQ(digits.GetAddress(), inet_addr("192.168.7.9"));
    CHostLookup local;
    local.Start("localhost");
    EXPECT_EQ(Settled(local), CHostLookup::kFound);
    EXPECT_EQ(local.GetAddress(), htonl(INADDR_LOOPBACK));
}

TEST(HostLookup, ALateAnswerToALookupGivenUpChangesNothing)
{
    auto gate = RookwellTest::CHeldResolver::Make();
    auto lookup = std::make_unique<CHostLookup>(gate->Resolver());
    lookup->Start("silent.example");
    gate->WaitAsked(1);
    lookup->Cancel();
    EXPECT_EQ(lookup->Check(), CHostLookup::kIdle);
    // A new lookup by the same owner is not answered by the old one's thread.
    lookup->Start("10.9.8.7");
    lookup->Start("again.example");
    gate->WaitAsked(2);
    lookup.reset();
    gate->Open(0, htonl(0x0A000105));
    WaitNoneWaiting();
}

TEST(HostLookup, FailuresSayWhatFailedAndSilentServersHoldFewThreads)
{
    const std::pair<int, CHostLookup::EState> codes[] = {
        {EAI_NONAME, CHostLookup::kNoSuchName}, {EAI_AGAIN, CHostLookup::kNoAnswer}, {EAI_FAIL, CHostLookup::kFailed}};
    for (const auto& code : codes) {
        CHostLookup lookup([code](const std::string&, uint32_t&) { return code.first; });
        lookup.Start("nowhere.example");
        EXPECT_EQ(Settled(lookup), code.second) << code.first;
    }
    EXPECT_EQ(Zorlin::DescribeLookupFailure(CHostLookup::kNoSuchName, "nowhere.example"),
              "The name \"nowhere.example\" could not be looked up: there is no such name.");
    EXPECT_EQ(Zorlin::DescribeLookupFailure(CHostLookup::kPending, "dns.example"),
              "The name \"dns.example\" could not be looked up: the name server did not answer.");

    auto gate = RookwellTest::CHeldResolver::Make();
    std::vector<std::unique_ptr<CHostLookup>> held;
    for (int i = 0; i < CHostLookup::kMaxWaiting; ++i) {
        held.emplace_back(new CHostLookup(gate->Resolver()));
        EXPECT_EQ(held.back()->Start("held.example"), CHostLookup::kPending);
    }
    CHostLookup more(gate->Resolver());
    EXPECT_EQ(more.Start("held.example"), CHostLookup::kNoAnswer);
    gate->Open(0, htonl(0x0A000105));
    for (auto& lookup : held)
        EXPECT_EQ(Settled(*lookup), CHostLookup::kFound);
    WaitNoneWaiting();
    EXPECT_EQ(more.Start("held.example"), CHostLookup::kPending);
    EXPECT_EQ(Settled(more), CHostLookup::kFound);
}
