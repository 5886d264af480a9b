// Reading, answering and the deadlines of one client connection.
#include "server/GameConnection.h"

#include <algorithm>

#include "engine/Log.h"
#include "net/FrameCodec.h"
#include "net/ServerFrame.h"
#include "server/ServerCore.h"
#include "server/ServerJson.h"

namespace server {
namespace {

// The reader holds one whole frame of the client's largest size and a little of the next; an idle
// connection holds only the first few bytes of it.
constexpr size_t readerCapacity = ServerFrame::outboundHeaderSize + ServerFrame::maxOutboundPayload + 4096;
// The reader's starting size, far below its capacity.
constexpr size_t readerStart = 2048;

// The steady clock does not jump when the system time is changed. The value is only good for
// measuring differences.
int64_t WholeSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keeps fractions of a second from the settings: 1.5 becomes one and a half seconds in clock
// ticks.
std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

GameConnection::GameConnection(asio::ip::tcp::socket socket, std::shared_ptr<ServerCore> core,
                               std::string address, std::string peer)
    : m_Socket(std::move(socket)),
      m_Deadline(m_Socket.get_executor()),
      m_SendTimer(m_Socket.get_executor()),
      m_Core(std::move(core)),
      m_Peer(std::move(peer)),
      m_Reader(EFrameDirection::Outbound, readerCapacity, readerStart) {
    m_Session.address = std::move(address);
}

// Covers a connection that goes away without Close. After a Close, Release is called a second time
// with the same pointer and address.
GameConnection::~GameConnection() { m_Core->Release(this, m_Session.address); }

// The work is posted so that the deadlines and the first read run on the socket's executor like
// everything after them. The connection must already be held by a shared_ptr, because
// shared_from_this needs one.
void GameConnection::Start() {
    asio::post(m_Socket.get_executor(), [self = shared_from_this()] {
        engine::Log::Info("server: client connected from " + self->m_Peer);
        const auto now = Clock::now();
        const auto& s = self->m_Core->Settings();
        self->m_IdleUntil = now + Seconds(s.idleTimeoutSeconds);
        self->m_LoginUntil = now + Seconds(s.loginTimeoutSeconds);
        self->ArmDeadline();
        self->Read();
    });
}

// Posts the close instead of running it on the caller's thread. Only the pointer `reason` is kept,
// so its text must live until the posted call has run.
void GameConnection::CloseSoon(const char* reason) {
    asio::post(m_Socket.get_executor(), [self = shared_from_this(), reason] { self->Close(reason); });
}

void GameConnection::Read() {
    if (m_Closed) return;
    const auto free = m_Reader.FreeSpace();
    if (free.empty()) return Close("it sent more than a frame holds");
    m_Socket.async_read_some(
        asio::buffer(free.data(), free.size()),
        [self = shared_from_this()](std::error_code ec, size_t n) { self->OnRead(ec, n); });
}

void GameConnection::OnRead(std::error_code ec, size_t count) {
    if (m_Closed) return;
    if (ec) return Close(ec == asio::error::eof ? "it closed the connection" : "a receive failed");
    m_Reader.Commit(count);
    Serve();
}

// Takes one frame from the reader and reads from the socket only when no whole frame is buffered.
// The next frame is taken after the replies to this one are written, so requests are handled one
// at a time and in order.
void GameConnection::Serve() {
    if (m_Closed) return;
    auto payload = m_Reader.Next(WholeSeconds());
    if (!payload) return Read();
    const auto& key = m_Core->Settings().serverKey;
    FrameCodec& codec = FrameCodec::ForThisThread();
    const char* reason = nullptr;
    std::optional<nlohmann::json> request;
    if (m_Session.LoggedIn()) {
        request = DecodeRequest(codec, key, *payload, maxRequestText, maxRequestDepth, reason);
    } else {
        // Strangers pay for their inflating out of a budget; a player's frames never wait on it.
        auto outcome = m_Core->Inflates().Decode(codec, m_Session.address, key, *payload, maxRequestText,
                                                 maxRequestDepth, Clock::now());
        // The budget's refusal says itself whether the drop is logged.
        if (outcome.refused) return Close(outcome.reason, outcome.logIt);
        request = std::move(outcome.request);
        reason = outcome.reason;
    }
    if (!request) return Close(reason);
    // Remembered before the service runs, since the request may change the session. OnReplies
    // needs both states to notice a logout.
    const bool wasLoggedIn = m_Session.LoggedIn();
    // Paired with EndRequest in the reply callback, so the service must call that back for each
    // request.
    m_Core->BeginRequest();
    // The answer may come on the store's writer thread: it goes back to the strand from there. The
    // connection is handed to the strand before the request counts as answered, so that nothing
    // here holds it once the server may stop.
    m_Core->Service().HandleAsync(
        m_Session, *request, [self = shared_from_this(), wasLoggedIn](GameService::Replies replies) mutable {
            // Copied out because `self` is moved into the posted handler below and is empty by the
            // time EndRequest is called.
            const auto core = self->m_Core;
            {
                // Fetched before the post, since the order in which the arguments are evaluated
                // could otherwise empty `self` first.
                const auto executor = self->m_Socket.get_executor();
                asio::post(executor,
                           [self = std::move(self), wasLoggedIn, replies = std::move(replies)]() mutable {
                               self->OnReplies(std::move(replies), wasLoggedIn);
                           });
            }
            core->EndRequest();
        });
}

void GameConnection::OnReplies(GameService::Replies replies, bool wasLoggedIn) {
    if (m_Closed) return;
    const auto now = Clock::now();
    const auto& s = m_Core->Settings();
    // Only a logged-in client's request pushes the idle deadline out. Requests before the login
    // extend neither deadline, so they cannot hold a connection open.
    if (m_Session.LoggedIn()) {
        m_IdleUntil = now + Seconds(s.idleTimeoutSeconds);
        m_LoginUntil.reset();
    } else if (wasLoggedIn) {
        m_LoginUntil = now + Seconds(s.loginTimeoutSeconds);  // logged out: a new login is due
    }
    ArmDeadline();
    m_Out.clear();
    for (const auto& reply : replies) {
        // Invalid UTF-8 in a reply is replaced; the default handling would throw here.
        const auto frame = ServerFrame::EncodeInbound(
            s.serverKey, reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        if (!frame) {
            engine::Log::Error("server: a \"" + reply.value("func", std::string()) +
                               "\" reply is too long for a frame and was not sent");
            continue;
        }
        m_Out += *frame;
    }
    // With nothing to send there is no write to wait for, so the next buffered frame is served
    // directly.
    if (m_Out.empty()) return Serve();
    m_Writing = true;
    m_SendTimer.expires_after(sendTimeout);
    // A timer handler may already be queued when its write finishes and the next begins. The
    // number keeps that late handler from closing the connection over the newer write.
    m_SendTimer.async_wait([self = shared_from_this(), number = ++m_WriteNumber](std::error_code ec) {
        if (!ec && self->m_Writing && self->m_WriteNumber == number) self->Close("a send failed");
    });
    // asio does not copy the buffer, so m_Out must stay unchanged until OnWritten.
    asio::async_write(m_Socket, asio::buffer(m_Out),
                      [self = shared_from_this()](std::error_code ec, size_t) { self->OnWritten(ec); });
}

void GameConnection::OnWritten(std::error_code ec) {
    m_Writing = false;
    m_SendTimer.cancel();
    if (m_Closed) return;
    if (ec) return Close("a send failed");
    m_Out.clear();
    Serve();
}

void GameConnection::ArmDeadline() {
    // The earlier deadline counts: with the login due in 10 seconds and the idle limit in 60, the
    // timer is set for 10.
    const auto until = m_LoginUntil ? std::min(*m_LoginUntil, m_IdleUntil) : m_IdleUntil;
    // Setting a new expiry cancels the wait before it, whose handler then gets an error and does
    // nothing.
    m_Deadline.expires_at(until);
    m_Deadline.async_wait([self = shared_from_this()](std::error_code ec) {
        if (!ec) self->OnDeadline();
    });
}

void GameConnection::OnDeadline() {
    if (m_Closed) return;
    const auto now = Clock::now();
    if (m_LoginUntil && now >= *m_LoginUntil) return Close("it did not log in within the login time");
    if (now >= m_IdleUntil) return Close("no whole frame within the idle time");
    // Reached when the deadline was moved after this handler had been queued, so the timer is set
    // again for the new time.
    ArmDeadline();
}

void GameConnection::Close(const char* reason, bool logIt) {
    // Several handlers can ask for a close; the first reason wins and the rest do nothing.
    if (m_Closed) return;
    m_Closed = true;
    std::error_code ignored;
    m_Socket.shutdown(asio::socket_base::shutdown_both, ignored);
    m_Socket.close(ignored);
    // The waiting handlers hold shared pointers to the connection, and cancelling lets them finish
    // and give it up early.
    m_Deadline.cancel();
    m_SendTimer.cancel();
    // Told before the slot is free, so that a count of open connections never runs ahead of the log.
    if (logIt) engine::Log::Info("server: client " + m_Peer + " dropped: " + (reason ? reason : "unknown"));
    m_Core->Release(this, m_Session.address);
}

}  // namespace server
