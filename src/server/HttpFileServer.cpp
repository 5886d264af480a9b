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

namespace {

// IPv4 peers of a dual-stack socket count as the IPv4 address they are.
std::string PeerAddress(const asio::ip::tcp::socket& socket) {
    std::error_code ec;
    asio::ip::address a = socket.remote_endpoint(ec).address();
    // The peer may have hung up already; the empty string tells Accept to drop the socket.
    if (ec) return {};
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

}  // namespace

HttpFileServer::HttpFileServer(fs::path folder, int maxPerAddress)
    : m_Folder(std::move(folder)), m_MaxPerAddress(maxPerAddress) {}

HttpFileServer::~HttpFileServer() = default;

bool HttpFileServer::Start(asio::io_context& io, const std::string& address, int port, std::string& error) {
    // The listener belongs to this server, so a shared pointer in its callback would form a cycle
    // and neither would be freed. The server must itself be held by a shared_ptr, or `weak` is
    // empty and every socket is dropped.
    std::weak_ptr<HttpFileServer> weak = weak_from_this();
    m_Listener = TcpListener::Open(
        io, address, port,
        [weak](asio::ip::tcp::socket socket) {
            if (const auto self = weak.lock()) self->Accept(std::move(socket));
        },
        error);
    if (!m_Listener) return false;
    // Read back from the listener because a requested port of 0 is replaced by the one the system
    // picked.
    m_Port = m_Listener->Endpoint().port();
    m_Listener->Start();
    return true;
}

void HttpFileServer::Accept(asio::ip::tcp::socket socket) {
    std::string address = PeerAddress(socket);
    if (address.empty()) return;  // gone already
    auto connection = std::make_shared<HttpConnection>(std::move(socket), shared_from_this());
    {
        // Checking the limits and taking a place happen under one lock, so two accepts cannot both
        // get the last place.
        std::lock_guard lock(m_Lock);
        const auto from = m_PerAddress.find(address);
        const bool crowded = from != m_PerAddress.end() && from->second >= m_MaxPerAddress;
        if (m_Stopping || crowded || static_cast<int>(m_Open.size()) >= maxConnections) {
            if (crowded) engine::Log::Warning("web: too many connections from " + address + ", refused");
            // This connection was not entered in the tables, so its later Closed call changes no
            // count. CloseSoon only posts the close, so Closed does not ask for m_Lock inside this
            // call.
            connection->CloseSoon();
            return;
        }
        // The count and the entry go in together, as Closed lowers the count only for an entry it
        // finds. The count comes first because the next line moves the address away.
        ++m_PerAddress[address];
        m_Open.emplace(connection.get(), Open{connection, std::move(address)});
    }
    // Started only once registered; a connection that ended earlier would leave its entry behind
    // for good.
    connection->Start();
}

void HttpFileServer::Closed(const HttpConnection* connection) {
    std::lock_guard lock(m_Lock);
    if (const auto it = m_Open.find(connection); it != m_Open.end()) {
        if (const auto from = m_PerAddress.find(it->second.address);
            from != m_PerAddress.end() && --from->second <= 0) {
            // Addresses with no open connection are removed, so the map does not grow with every
            // peer ever seen.
            m_PerAddress.erase(from);
        }
        m_Open.erase(it);
    }
    m_Changed.notify_all();
}

int HttpFileServer::OpenCount() {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(m_Open.size());
}

int HttpFileServer::OpenFrom(const std::string& address) {
    std::lock_guard lock(m_Lock);
    const auto it = m_PerAddress.find(address);
    return it == m_PerAddress.end() ? 0 : it->second;
}

void HttpFileServer::Stop() {
    if (m_Listener) m_Listener->Close();
    std::vector<std::shared_ptr<HttpConnection>> open;
    {
        std::lock_guard lock(m_Lock);
        // An accept running at the same time either registered before this and is collected below,
        // or sees the flag and refuses. The flag is not reset, so a stopped server takes no
        // further connections.
        m_Stopping = true;
        for (const auto& [key, entry] : m_Open) {
            if (auto c = entry.connection.lock()) open.push_back(std::move(c));
        }
    }
    for (const auto& c : open) c->CloseSoon();
    // Lets go of the extra references, so that waiting here does not keep connections alive.
    open.clear();
    std::unique_lock lock(m_Lock);
    // The closes run on the event loop, so waiting on its only thread would hold up the very work
    // awaited.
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
    // The folder may itself be reached through a link, so both sides are resolved before they are
    // compared.
    const fs::path root = fs::canonical(m_Folder, ec);
    if (ec) return std::nullopt;
    // With the root /srv/pkgs, /srv/pkgs/a.zip gives "a.zip", while a link to /srv/other/b.zip
    // gives "../other/b.zip", which the check below has to turn away.
    const std::string rest = real.lexically_relative(root).generic_string();
    if (rest.empty() || !engine::IsSafeRelativePath(rest)) return std::nullopt;
    // Returns the resolved path, so the caller opens the path that was checked and not the link.
    return real;
}

}  // namespace server
