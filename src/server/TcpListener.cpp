// Accepting on the loop; the acceptor is touched only on its strand.
#include "server/TcpListener.h"

#include <chrono>
#include <exception>
#include <future>

#include "engine/Log.h"

namespace server {

// The acceptor and the backoff timer share one strand, so their handlers run one at a time and
// need no lock.
TcpListener::TcpListener(asio::io_context& io, Accepted accepted)
    : m_Io(io),
      m_Strand(asio::make_strand(io)),
      m_Acceptor(m_Strand),
      m_Backoff(m_Strand),
      m_Accepted(std::move(accepted)) {}

// Each socket step runs only while `ec` is clear, so the first failure is the one reported.
// Connections are handed over only after Start.
std::shared_ptr<TcpListener> TcpListener::Open(asio::io_context& io, const std::string& address, int port,
                                               Accepted accepted, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "the port must be from 0 to 65535";
        return nullptr;
    }
    std::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) {
        error = "not a numeric address: " + address;
        return nullptr;
    }
    auto listener = std::make_shared<TcpListener>(io, std::move(accepted));
    const asio::ip::tcp::endpoint wanted(ip, static_cast<unsigned short>(port));
    auto& a = listener->m_Acceptor;
    a.open(wanted.protocol(), ec);
    // Must come before bind to have an effect on it.
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(wanted, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    // Reads back the bound address: with port 0 the system picks the port, and only this call
    // reveals it.
    if (!ec) listener->m_Endpoint = a.local_endpoint(ec);
    if (ec) {
        error = "cannot listen on " + EndpointText(wanted) + ": " + ec.message();
        return nullptr;
    }
    return listener;
}

// IPv6 hosts get brackets to keep their colons apart from the port's, as in "[::1]:80".
std::string TcpListener::EndpointText(const asio::ip::tcp::endpoint& endpoint) {
    const auto ip = endpoint.address();
    const std::string host = ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

void TcpListener::Start() {
    asio::post(m_Strand, [self = shared_from_this()] { self->Accept(); });
}

// Keeps one accept pending at a time; each completion starts the next, and the captured `self`
// keeps the listener alive meanwhile.
void TcpListener::Accept() {
    if (!m_Acceptor.is_open()) return;
    // Each connection gets its own strand, so its handlers need not wait for the acceptor's.
    m_Acceptor.async_accept(asio::make_strand(m_Io), [self = shared_from_this()](
                                                         std::error_code ec, asio::ip::tcp::socket socket) {
        // An accept may succeed just before Close while its handler runs after; the open check
        // drops that socket.
        if (ec == asio::error::operation_aborted || !self->m_Acceptor.is_open()) return;
        if (!ec) {
            // An exception leaving here would skip the next Accept and escape into the thread
            // running the loop.
            try {
                self->m_Accepted(std::move(socket));
            } catch (const std::exception& e) {
                engine::Log::Exception(std::string("server: accepting a connection failed: ") + e.what());
            } catch (...) {
                engine::Log::Exception("server: accepting a connection failed");
            }
            self->Accept();
            return;
        }
        if (ec == asio::error::connection_aborted || ec == asio::error::interrupted) {
            self->Accept();
            return;
        }
        // Out of descriptors or memory: the connections that close meanwhile make room.
        engine::Log::Warning("server: accept failed: " + ec.message());
        // Retrying at once could fail again immediately and spin, so this waits 100 ms.
        self->m_Backoff.expires_after(std::chrono::milliseconds(100));
        self->m_Backoff.async_wait([self](std::error_code waited) {
            // Close cancels the wait, which sets `waited` and ends the chain.
            if (!waited) self->Accept();
        });
    });
}

void TcpListener::Close() {
    // Shared with the handler, which may still run after the wait below has given up. Call this
    // from outside the strand, or the wait holds up the very handler it waits for.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    asio::post(m_Strand, [self = shared_from_this(), closed] {
        std::error_code ec;
        self->m_Acceptor.close(ec);
        self->m_Backoff.cancel();
        closed->set_value();
    });
    // A loop that no longer runs would never close it: then the socket goes with the listener.
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        engine::Log::Warning("server: the listener did not close in time");
    }
}

}  // namespace server
