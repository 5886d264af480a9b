// One client connection of the game server on the event loop: reads frames, hands each request to
// the message handlers and writes their replies, one request at a time so that a session's
// requests are answered in order. Two deadlines close it: the login time after it opened (or after
// its logout) and the idle time, which only a logged-in session's messages restart. Until it has
// logged in, its frames inflate within the server's InflateBudget. Frames are coded on the
// calling thread's FrameCodec. Everything here runs on the connection's strand.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "net/FrameReader.h"
#include "server/GameService.h"
#include "server/GameSession.h"

namespace server {

class ServerCore;

class GameConnection : public std::enable_shared_from_this<GameConnection> {
public:
    using Clock = std::chrono::steady_clock;

    // Requests bigger than this once inflated, or nested deeper, are refused with the connection.
    static constexpr size_t maxRequestText = size_t{1} << 20;
    static constexpr int maxRequestDepth = 32;
    static constexpr auto sendTimeout = std::chrono::seconds(5);

    // `socket` runs on a strand of its own; `address` is the peer's address without the port.
    GameConnection(asio::ip::tcp::socket socket, std::shared_ptr<ServerCore> core, std::string address,
                   std::string peer);
    ~GameConnection();
    GameConnection(const GameConnection&) = delete;
    GameConnection& operator=(const GameConnection&) = delete;

    // Once admitted: arms the deadlines and starts reading.
    void Start();
    // Closes the connection from any thread (soon, on its strand).
    void CloseSoon(const char* reason);

private:
    void Read();
    void OnRead(std::error_code ec, size_t count);
    // Takes the next whole frame and hands its request on, or reads when there is none.
    void Serve();
    void OnReplies(GameService::Replies replies, bool wasLoggedIn);
    void OnWritten(std::error_code ec);
    void ArmDeadline();
    void OnDeadline();
    // `logIt` false: a drop already told once for its address.
    void Close(const char* reason, bool logIt = true);

    asio::ip::tcp::socket m_Socket;
    asio::steady_timer m_Deadline;
    asio::steady_timer m_SendTimer;
    std::shared_ptr<ServerCore> m_Core;
    const std::string m_Peer;
    FrameReader m_Reader;
    GameSession m_Session;
    std::string m_Out;
    // The write in progress, so that a late send-time alarm of an earlier one closes nothing.
    uint64_t m_WriteNumber = 0;
    bool m_Writing = false;
    Clock::time_point m_IdleUntil;
    std::optional<Clock::time_point> m_LoginUntil;
    bool m_Closed = false;
};

}  // namespace server
