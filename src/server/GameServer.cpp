// Start and stop of the local game server, and admission of the connections it accepts.
#include "server/GameServer.h"

#include "engine/Log.h"
#include "engine/io/WebAddress.h"
#include "server/GameConnection.h"
#include "server/HttpFileServer.h"
#include "server/IoLoop.h"
#include "server/ServerCore.h"
#include "server/TcpListener.h"

namespace {

// IPv4 peers of a dual-stack socket count as the IPv4 address they are.
asio::ip::address Plain(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

// Called by the listener for each accepted socket. The connection object is made before admission
// because Admit takes it; only the Ok case starts it, and each other case leaves the switch to be
// closed.
void Accept(const std::shared_ptr<server::ServerCore>& core, asio::ip::tcp::socket socket) {
    std::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    const asio::ip::tcp::endpoint peer(Plain(remote.address()), remote.port());
    const std::string address = peer.address().to_string();
    // A failure here is ignored: without the option, small replies may be delayed, but the
    // connection still works.
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    // The address and peer texts were read above because the socket is moved away here and can no
    // longer be asked.
    auto connection = std::make_shared<server::GameConnection>(std::move(socket), core, address,
                                                               server::TcpListener::EndpointText(peer));
    switch (core->Admit(connection, address)) {
        case server::ServerCore::EAdmit::Ok:
            connection->Start();
            return;
        case server::ServerCore::EAdmit::TooManyInAll:
            engine::Log::Warning("server: too many clients, refused " +
                                 server::TcpListener::EndpointText(peer));
            break;
        case server::ServerCore::EAdmit::TooManyFromAddress:
            engine::Log::Warning("server: too many connections from " + address + ", refused " +
                                 server::TcpListener::EndpointText(peer));
            break;
        case server::ServerCore::EAdmit::Stopping:
            break;
    }
    connection->CloseSoon("refused");
}

// The tree as the clients get it: a package's "zipFile" becomes its address on the web port, and
// its size when the settings give none.
nlohmann::ordered_json ResolvePackages(const nlohmann::ordered_json& tree, const server::HttpFileServer& web,
                                       const std::string& base) {
    // Works on a copy, so the caller's tree keeps its "zipFile" names and a later Start can
    // resolve them again for another web port.
    nlohmann::ordered_json out = tree;
    auto list = out.find("folderList");
    if (list == out.end() || !list->is_array()) return out;
    for (auto& package : *list) {
        const auto zip = package.find("zipFile");
        // A package without a "zipFile" text goes out untouched, including a "folderZipPath" it
        // may already have.
        if (zip == package.end() || !zip->is_string()) continue;
        // The name is copied out first, since erasing the key invalidates `zip`.
        const std::string name = zip->get<std::string>();
        package.erase("zipFile");
        const auto file = web.Resolve(name);
        // Nothing is put between the two parts, so `base` has to end with its own slash, as the
        // web address built in Start does.
        const auto address = engine::EscapeWebAddress(base + name);
        std::error_code ec;
        // On failure file_size returns a huge value along with `ec`; the check below drops the
        // package's download before that value can be used.
        const auto size = file ? std::filesystem::file_size(*file, ec) : 0;
        if (!file || !address || ec) {
            engine::Log::Warning("server: the package archive " + name + " is not in " +
                                 web.Folder().string() + "; the package has no download");
            package["folderZipPath"] = "";
            continue;
        }
        package["folderZipPath"] = *address;
        // A size above 2147483647 does not fit the int and is left as the settings had it.
        if (package.value("size", 0) <= 0 && size <= INT32_MAX) package["size"] = static_cast<int>(size);
    }
    return out;
}

}  // namespace

GameServer::GameServer(ServerSettings settings, ServerStore& store)
    : m_Settings(std::move(settings)), m_Store(store) {}

GameServer::~GameServer() { Stop(); }

// Everything is built in locals and moved into the members only once nothing can fail any more, so
// a failed Start leaves the object stopped. A set m_Listener is the mark of a running server.
bool GameServer::Start(const std::string& bindAddress, int port, std::string& error) {
    if (m_Listener) {
        error = "the server already runs";
        return false;
    }
    auto loop = std::make_unique<server::IoLoop>();
    auto web = std::make_shared<server::HttpFileServer>(m_Settings.packageFolder,
                                                        m_Settings.maxConnectionsPerAddress);
    if (!web->Start(loop->Context(), bindAddress, m_Settings.gameSrvWebPort, error)) {
        // Port 0 already asked for a free port, so a second try would ask for the same thing.
        if (m_Settings.gameSrvWebPort == 0) return false;
        engine::Log::Warning("server: web port " + std::to_string(m_Settings.gameSrvWebPort) +
                             " cannot be used (" + error + "); the packages go out on a free port");
        error.clear();
        if (!web->Start(loop->Context(), bindAddress, 0, error)) return false;
    }
    const std::string host = server::TcpListener::EndpointText(asio::ip::tcp::endpoint(
        asio::ip::make_address(bindAddress), static_cast<unsigned short>(web->Port())));
    // A client on this machine reaches a server listening on every address through the loopback.
    const bool any = asio::ip::make_address(bindAddress).is_unspecified();
    const std::string webAddress =
        "http://" + (any ? "127.0.0.1:" + std::to_string(web->Port()) : host) + "/";
    ServerSettings served = m_Settings;
    served.songPackages =
        ResolvePackages(m_Settings.songPackages, *web,
                        m_Settings.packageBaseUrl.empty() ? webAddress : m_Settings.packageBaseUrl);

    auto core = std::make_shared<server::ServerCore>(std::move(served), m_Store);
    auto listener = server::TcpListener::Open(
        loop->Context(), bindAddress, port,
        [core](asio::ip::tcp::socket socket) { Accept(core, std::move(socket)); }, error);
    if (!listener || !loop->Start(m_Settings.ioThreads, error)) return false;
    // Asked of the listener, because a `port` of 0 leaves the choice to the system.
    m_Port = listener->Endpoint().port();
    m_Endpoint = server::TcpListener::EndpointText(listener->Endpoint());
    m_WebPort = web->Port();
    m_WebAddress = webAddress;
    m_Core = std::move(core);
    m_Loop = std::move(loop);
    m_Listener = std::move(listener);
    m_Web = std::move(web);
    m_Listener->Start();
    return true;
}

// The order matters: both listeners end first so that no new connection arrives, the core then
// closes its connections while the loop still runs their strands, and only after that do the
// threads stop.
void GameServer::Stop() {
    if (!m_Listener) return;
    m_Listener->Close();
    m_Web->Stop();
    m_Core->CloseAllAndWait();
    m_Loop->Stop();
    m_Listener.reset();
    m_Web.reset();
    m_Core.reset();
    // Handlers that never ran hold the last connections; they go with the loop.
    m_Loop.reset();
}

// The core exists only between Start and Stop; outside that time the count is 0.
int GameServer::ClientCount() const { return m_Core ? m_Core->OpenCount() : 0; }
