#pragma once
// A name server for tests that answers only when told to, as a silent one
// holds the system's lookup. Lookups share it, so their threads may
// outlive the test that made it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/HostLookup.h"

namespace RookwellTest {

class CHeldResolver : public std::enable_shared_from_this<CHeldResolver> {
public:
    static std::shared_ptr<CHeldResolver> Make() { return std::shared_ptr<CHeldResolver>(new CHeldResolver()); }

    Zorlin::CHostLookup::Resolver Resolver()
    {
        std::shared_ptr<CHeldResolver> self = shared_from_this();
        return [self](const std::string&, uint32_t& address) {
            std::unique_lock<std::mutex> hold(self->m_lock);
            ++self->m_asked;
            self->m_changed.notify_all();
            self->m_changed.wait(hold, [&] { return self->m_open; });
            address = self->m_address;
            return self->m_code;
        };
    }
    // Whether count lookups have asked within the (generous) time.
    bool WaitAsked(int count, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_asked >= count; });
    }
    // Every lookup waiting, and every later one, answers getaddrinfo's code
    // and the address (network order).
    void Open(int code, uint32_t address)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_code = code;
        m_address = address;
        m_open = true;
        m_changed.notify_all();
    }

private:
    CHeldResolver() = default;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_asked = 0;
    int m_code = 0;
    uint32_t m_address = 0;
};

} // namespace RookwellTest
