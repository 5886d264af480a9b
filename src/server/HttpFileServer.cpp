// The web port's listener and its connections.
#include "server/HttpFileServer.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "server/HttpConnection.h"
#include "server/TcpListener.h"

namespace fs = std::filesystem;

namespace server {

HttpFileServer::HttpFileServer(fs::path folder) : m_Folder(std::move(folder)) {}

HttpFileServer::~HttpFileServer() = default;

bool HttpFileServer::Start(asio::io_context& io, const std::string& address, int port, std::string& error) {
    std::weak_ptr<HttpFileServer> weak = weak_from_this();
    m_Listener = TcpListener::Open(
        io, address, port,
        [weak](asio::ip::tcp::socket socket) {
            if (const auto self = weak.lock()) self->Accept(std::move(socket));
        },
        error);
    if (!m_Listener) return false;
    m_Port = m_Listener->Endpoint().port();
    m_Listener->Start();
    return true;
}

void HttpFileServer::Accept(asio::ip::tcp::socket socket) {
    auto connection = std::make_shared<HttpConnection>(std::move(socket), shared_from_this());
    {
        std::lock_guard lock(m_Lock);
        if (m_Stopping || static_cast<int>(m_Open.size()) >= maxConnections) {
            connection->CloseSoon();
            return;
        }
        m_Open.emplace(connection.get(), connection);
    }
    connection->Start();
}

void HttpFileServer::Closed(const HttpConnection* connection) {
    std::lock_guard lock(m_Lock);
    m_Open.erase(connection);
    m_Changed.notify_all();
}

void HttpFileServer::Stop() {
    if (m_Listener) m_Listener->Close();
    std::vector<std::shared_ptr<HttpConnection>> open;
    {
        std::lock_guard lock(m_Lock);
        m_Stopping = true;
        for (const auto& [key, weak] : m_Open) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
    }
    for (const auto& c : open) c->CloseSoon();
    open.clear();
    std::unique_lock lock(m_Lock);
    if (!m_Changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_Open.empty(); })) {
        engine::Log::Warning("web: connections did not close in time");
    }
}

std::optional<fs::path> HttpFileServer::Resolve(const std::string& decodedPath) const {
    if (!engine::IsSafeRelativePath(decodedPath) || decodedPath.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    const auto file = engine::ResolveUnder(m_Folder, decodedPath);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
    // A link inside the folder may point anywhere: the real file must lie below the real folder.
    const fs::path real = fs::canonical(*file, ec);
    if (ec) return std::nullopt;
    const fs::path root = fs::canonical(m_Folder, ec);
    if (ec) return std::nullopt;
    const std::string rest = real.lexically_relative(root).generic_string();
    if (rest.empty() || !engine::IsSafeRelativePath(rest)) return std::nullopt;
    return real;
}

}  // namespace server
