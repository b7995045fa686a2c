// Name lookups that never hold up their owner, against a resolver held shut
// as a silent name server holds the system's.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <memory>
#include <vector>

#include "foundation/HostLookup.h"
#include "testsupport/HeldResolver.h"

using Zorlin::CHostLookup;

namespace {

CHostLookup::EState Answer(CHostLookup& lookup)
{
    return lookup.Wait(std::chrono::steady_clock::now() + std::chrono::seconds(30));
}

} // namespace

TEST(HostLookup, TheOwnerNeverWaitsAndALateAnswerToALookupGivenUpChangesNothing)
{
    auto gate = RookwellTest::CHeldResolver::Make();
    CHostLookup lookup(gate->Resolver());
    EXPECT_EQ(lookup.Start("board.example"), CHostLookup::kPending);
    ASSERT_TRUE(gate->WaitAsked(1));
    EXPECT_EQ(lookup.Check(), CHostLookup::kPending);

    // Given up, then asked again, then gone: the old threads answer nobody.
    auto given = std::make_unique<CHostLookup>(gate->Resolver());
    given->Start("given.example");
    given->Cancel();
    EXPECT_EQ(given->Check(), CHostLookup::kIdle);
    given->Start("again.example");
    ASSERT_TRUE(gate->WaitAsked(3));
    given.reset();

    // Lookups given up on a silent server, as Join and Cancel leave them,
    // keep no later one from a name server that answers again.
    for (int i = 0; i < 12; ++i)
        CHostLookup(gate->Resolver()).Start("given.example");
    CHostLookup back([](const std::string&, uint32_t& address) {
        address = htonl(0x0A000106);
        return 0;
    });
    back.Start("back.example");
    EXPECT_EQ(Answer(back), CHostLookup::kFound);

    // Threads stay bounded.
    std::vector<std::unique_ptr<CHostLookup>> held;
    while (CHostLookup::Waiting() < CHostLookup::kMaxWaiting) {
        held.emplace_back(new CHostLookup(gate->Resolver()));
        EXPECT_EQ(held.back()->Start("held.example"), CHostLookup::kPending);
    }
    CHostLookup more(gate->Resolver());
    EXPECT_EQ(more.Start("held.example"), CHostLookup::kBusy);

    gate->Open(0, htonl(0x0A000105));
    EXPECT_EQ(Answer(lookup), CHostLookup::kFound);
    EXPECT_EQ(lookup.GetAddress(), htonl(0x0A000105));
    for (auto& one : held)
        EXPECT_EQ(Answer(*one), CHostLookup::kFound);
    // Digits need no name service; the system's own files answer localhost.
    EXPECT_EQ(more.Start("192.168.7.9"), CHostLookup::kFound);
    EXPECT_EQ(more.GetAddress(), inet_addr("192.168.7.9"));
    CHostLookup local;
    local.Start("localhost");
    EXPECT_EQ(Answer(local), CHostLookup::kFound);
    EXPECT_EQ(local.GetAddress(), htonl(INADDR_LOOPBACK));
}

TEST(HostLookup, FailuresSayWhatFailed)
{
    const std::pair<int, CHostLookup::EState> codes[] = {{EAI_NONAME, CHostLookup::kNoSuchName},
                                                         {EAI_AGAIN, CHostLookup::kNoAnswer},
                                                         {EAI_FAIL, CHostLookup::kFailed},
                                                         {EAI_ADDRFAMILY, CHostLookup::kNoIPv4}};
    for (const auto& code : codes) {
        CHostLookup lookup([code](const std::string&, uint32_t&) { return code.first; });
        lookup.Start("nowhere.example");
        EXPECT_EQ(Answer(lookup), code.second) << code.first;
    }
    EXPECT_EQ(Zorlin::DescribeLookupFailure(CHostLookup::kNoSuchName, "nowhere.example"),
              "The name \"nowhere.example\" could not be looked up: there is no such name.");
    EXPECT_EQ(Zorlin::HostWithAddress("board.example", htonl(0x0A000105)), "board.example (10.0.1.5)");
    EXPECT_EQ(Zorlin::HostWithAddress("10.0.1.5", htonl(0x0A000105)), "10.0.1.5");

    // As a line copied from a mail or a chat brings it; an IPv6 address, or
    // one with a port, is told as such without asking anybody.
    std::string asked;
    CHostLookup pasted([&asked](const std::string& host, uint32_t&) {
        asked = host;
        return EAI_NONAME;
    });
    pasted.Start("\xC2\xA0" "\tchess.club.test\r\n\xE2\x80\x8B");
    Answer(pasted);
    for (const char* six : {"::1", "[::1]", "[::1]:80"})
        EXPECT_EQ(pasted.Start(six), CHostLookup::kIPv6Address) << six;
    for (const char* typed : {"127.0.0.1:2000", "localhost:2000"})
        EXPECT_EQ(pasted.Start(typed), CHostLookup::kWithPort) << typed;
    EXPECT_EQ(asked, "chess.club.test");
    EXPECT_EQ(Zorlin::DescribeLookupFailure(CHostLookup::kWithPort, "localhost:2000", 28762),
              "The address \"localhost:2000\" has a port, and connections are made to port 28762 only.");
}
