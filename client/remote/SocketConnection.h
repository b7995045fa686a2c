#pragma once

// The client end of one TCP connection to the online server. Bytes that
// arrive are cut into packets by the library's packet framer and handed to
// OnPacket; packets leave through the output adapter, one socket write per
// packet or per open batch. Everything runs on the GUI thread, driven by
// the toolkit's socket events; only the server's name is looked up on a
// thread of its own, which the GUI thread never waits for.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Buffer.h"
#include "foundation/HostLookup.h"

namespace Zorlin {
class COutputStream;
class CPacketStream;
}

class wxSocketClient;
class CSocketEventHandler;
class CSocketInput;
class CSocketOutput;
class CConnectionPacketStream;

class CSocketConnection {
public:
    // The server's packets are a header and short texts; a length above
    // this is taken for garbage and ends the connection.
    static const uint32_t kMaxPacketLength = 65536;
    // A send that has not gone out in this time fails.
    static const int kWriteTimeoutSeconds = 10;
    // The lookup and the connection together end within this time, so the
    // user hears of a silent name server (whose lookup may take half a
    // minute) or a server that drops every SYN (the kernel retries for about
    // two minutes) while still at the window; a server that answers at all
    // does so long before.
    static const int kConnectDeadlineMs = 20000;
    // How often a pending lookup is asked for its answer.
    static const int kLookupPollMs = 50;

    CSocketConnection();
    virtual ~CSocketConnection();
    CSocketConnection(const CSocketConnection&) = delete;
    CSocketConnection& operator=(const CSocketConnection&) = delete;

    virtual void OnConnecting() {}
    virtual void OnConnected() {}
    virtual void OnDisconnected() {}
    // A whole packet; false stops the handling of the bytes at hand.
    virtual bool OnPacket(Zorlin::CBuffer& payload) = 0;

    // Reports connecting and returns at once; the name is looked up in the
    // background and the outcome arrives as OnConnected or OnDisconnected
    // (also at once, for a name or port that cannot be used). An earlier
    // attempt still pending is given up without a word.
    bool Connect(const char* host, int port);
    // Closes the socket, gives up a pending attempt and calls OnDisconnected.
    void Close();
    bool IsConnected() const;
    // A lookup or connection is under way.
    bool IsConnecting() const { return m_attempt != kNoAttempt; }
    // Why the last attempt to connect failed, in a sentence for the user
    // naming the server; empty after a success, a close or a lost connection.
    const std::string& GetFailureCause() const { return m_failure; }
    // Where names are looked up, and the deadline: tests hold both.
    void SetResolver(Zorlin::CHostLookup::Resolver resolver);
    void SetConnectDeadline(int ms);
    void EnableNotify();

    // One packet: its 4-byte length and the payload in one write. False
    // when not every byte went out.
    bool SendPacket(const Zorlin::CBuffer& payload);
    Zorlin::CPacketStream& GetPacketStream();
    // Where packets and raw bytes go; Begin and End around several writes
    // send them in one write.
    Zorlin::COutputStream& GetOutput();
    // Replaces the log (the connection owns it; null restores the one that
    // drops everything).
    void SetLogStream(Zorlin::COutputStream* log);
    void SetWriteTimeout(int seconds);

protected:
    void CreateSocket();
    void Log(const char* text);

private:
    friend class CSocketEventHandler;
    friend class CConnectionPacketStream;

    enum EAttempt { kNoAttempt, kLookingUp, kConnecting };

    // Socket events and the attempt's timers, from the handler.
    void OnInput();
    void OnConnectionMade();
    void OnLost();
    void OnLookupTick();
    void OnDeadline();
    // The handling of a packet, from the packet stream.
    bool DeliverPacket(Zorlin::CBuffer& payload);
    void ConnectToAddress();
    void EndAttempt();
    void ConnectFailed(const std::string& why);
    // "The server NAME (ADDRESS)", for the causes.
    std::string ServerName() const;

    wxSocketClient* m_socket;
    CSocketInput* m_input;
    CSocketOutput* m_output;
    CSocketEventHandler* m_handler;
    CConnectionPacketStream* m_stream;
    Zorlin::COutputStream* m_log;
    int m_writeTimeout;
    // Points at a flag of the socket event in progress, so the connection's
    // end while a packet is handled is seen there.
    bool* m_alive;
    bool m_reading;

    std::unique_ptr<Zorlin::CHostLookup> m_lookup;
    EAttempt m_attempt;
    std::string m_host;
    int m_port;
    int m_deadlineMs;
    std::string m_failure;
    // Counts attempts begun and ended, so a handler that ends the one in
    // hand is seen where it was begun.
    unsigned m_generation;
};
