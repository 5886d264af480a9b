// One listening TCP socket on the server's event loop: accepts for as long as it is open and hands
// every connected socket to its owner. Out of descriptors, it waits a little instead of spinning.
// The game port has one; another port (an HTTP port) would open a second on the same loop.
#pragma once

#include <asio.hpp>
#include <functional>
#include <memory>
#include <string>

namespace server {

class TcpListener : public std::enable_shared_from_this<TcpListener> {
public:
    // Runs on a thread of the loop; the socket's executor is a strand of its own.
    using Accepted = std::function<void(asio::ip::tcp::socket)>;

    // Listens on address:port (a numeric IPv4 or IPv6 address; port 0 picks a free one); nullptr
    // with the reason when it cannot. Accepting starts with Start().
    static std::shared_ptr<TcpListener> Open(asio::io_context& io, const std::string& address, int port,
                                             Accepted accepted, std::string& error);
    void Start();
    // Stops accepting and closes the socket; waits until it is closed. Never on a loop thread.
    void Close();

    asio::ip::tcp::endpoint Endpoint() const { return m_Endpoint; }
    // "127.0.0.1:8714" or "[::1]:8714".
    static std::string EndpointText(const asio::ip::tcp::endpoint& endpoint);

    TcpListener(asio::io_context& io, Accepted accepted);

private:
    void Accept();

    asio::io_context& m_Io;
    asio::strand<asio::io_context::executor_type> m_Strand;
    asio::ip::tcp::acceptor m_Acceptor;
    asio::steady_timer m_Backoff;
    asio::ip::tcp::endpoint m_Endpoint;
    Accepted m_Accepted;
};

}  // namespace server
