// One end of a loopback TCP connection carrying server frames, for the tests' own servers and
// clients: what arrives is cut into frames of the peer's direction and decoded with the key, what
// is sent is encoded for the other direction. Every wait is bounded. Not shared between threads.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/FrameReader.h"
#include "net/ServerFrame.h"

namespace testsupport {

class FramedSocket {
public:
    // `incoming`: the direction of the frames this end receives (Outbound at a server's end).
    FramedSocket(std::string key, EFrameDirection incoming);
    ~FramedSocket();
    FramedSocket(const FramedSocket&) = delete;
    FramedSocket& operator=(const FramedSocket&) = delete;

    // Connects to 127.0.0.1:port, from the loopback address `from` when one is given (any of
    // 127.0.0.0/8, so that a test can stand for many clients); false when nothing accepts there.
    bool Connect(int port, const char* from = nullptr);
    // Takes a connected socket (or -1 for none), closing the one it had; the receive buffer starts empty.
    void Adopt(int fd);
    void Close() { Adopt(-1); }
    bool IsOpen() const { return m_Fd >= 0; }
    // For a server that polls it together with its listener.
    int Fd() const { return m_Fd; }

    // Sends every byte; false when there is no connection or a send fails.
    bool Send(std::string_view bytes);
    // A whole frame of the direction this end sends; nullopt when encoding fails.
    std::optional<std::string> Encode(std::string_view json) const;
    // Encodes and sends; false when either fails.
    bool SendMessage(std::string_view json);

    // One receive into the buffer; false when the peer closed or the receive failed.
    bool Receive();
    // The payload of the next complete frame received so far.
    std::optional<std::string> NextPayload() { return m_Reader.Next(0); }
    // The JSON text of a received payload; nullopt when it does not decode.
    std::optional<std::string> Decode(std::string_view payload) const;
    // The next message, decoded; nullopt when it does not decode, the connection ends or `wait` passes.
    std::optional<std::string> ReadMessage(std::chrono::milliseconds wait);
    // True when the peer closes the connection within `wait`; what it sends meanwhile is skipped.
    bool ClosedByPeer(std::chrono::milliseconds wait);

private:
    // Whether bytes (or the end) can be received, waiting up to `wait`.
    bool Readable(std::chrono::milliseconds wait) const;

    const std::string m_Key;
    const EFrameDirection m_Incoming;
    int m_Fd = -1;
    FrameReader m_Reader;
};

}  // namespace testsupport
