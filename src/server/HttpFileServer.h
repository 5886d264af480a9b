// The server's web port: the song-package archives of one folder served over a small, strict
// HTTP/1.1 GET and HEAD, on a listener of the server's event loop. One request per connection, a
// bounded head that must arrive in time, paths only below the folder, a Content-Length always. Like
// the game port it admits only so many connections from one address, so idle connections from one
// peer cannot keep everyone else out.
#pragma once

#include <asio.hpp>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class HttpConnection;
class TcpListener;

class HttpFileServer : public std::enable_shared_from_this<HttpFileServer> {
public:
    static constexpr int maxConnections = 64;

    // Serves the files below `folder` (which need not exist: then every request is a 404), at most
    // `maxPerAddress` connections at a time from one peer address.
    HttpFileServer(std::filesystem::path folder, int maxPerAddress);
    ~HttpFileServer();
    HttpFileServer(const HttpFileServer&) = delete;
    HttpFileServer& operator=(const HttpFileServer&) = delete;

    // Listens on address:port (0 picks a free one) and starts serving; false, with the reason.
    bool Start(asio::io_context& io, const std::string& address, int port, std::string& error);
    // Stops accepting and closes every connection, also those still sending, and waits until they
    // are closed. Never on a loop thread.
    void Stop();

    int Port() const { return m_Port; }
    const std::filesystem::path& Folder() const { return m_Folder; }
    // The file a request path names, below the folder and not through a link that leaves it; none
    // when there is no such regular file.
    std::optional<std::filesystem::path> Resolve(const std::string& decodedPath) const;

    // A connection has ended.
    void Closed(const HttpConnection* connection);
    // Connections open now, in all and from one peer address.
    int OpenCount();
    int OpenFrom(const std::string& address);

private:
    void Accept(asio::ip::tcp::socket socket);

    struct Open {
        std::weak_ptr<HttpConnection> connection;
        std::string address;
    };

    std::filesystem::path m_Folder;
    const int m_MaxPerAddress;
    std::shared_ptr<TcpListener> m_Listener;
    int m_Port = 0;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Stopping = false;
    std::unordered_map<const HttpConnection*, Open> m_Open;
    std::unordered_map<std::string, int> m_PerAddress;
};

}  // namespace server
