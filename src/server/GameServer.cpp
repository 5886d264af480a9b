// Start and stop of the local game server, and admission of the connections it accepts.
#include "server/GameServer.h"

#include "engine/Log.h"
#include "server/GameConnection.h"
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

void Accept(const std::shared_ptr<server::ServerCore>& core, asio::ip::tcp::socket socket) {
    std::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    const asio::ip::tcp::endpoint peer(Plain(remote.address()), remote.port());
    const std::string address = peer.address().to_string();
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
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

}  // namespace

GameServer::GameServer(ServerSettings settings, ServerStore& store)
    : m_Settings(std::move(settings)), m_Store(store) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(const std::string& bindAddress, int port, std::string& error) {
    if (m_Listener) {
        error = "the server already runs";
        return false;
    }
    auto core = std::make_shared<server::ServerCore>(m_Settings, m_Store);
    auto loop = std::make_unique<server::IoLoop>();
    auto listener = server::TcpListener::Open(
        loop->Context(), bindAddress, port,
        [core](asio::ip::tcp::socket socket) { Accept(core, std::move(socket)); }, error);
    if (!listener || !loop->Start(m_Settings.ioThreads, error)) return false;
    m_Port = listener->Endpoint().port();
    m_Endpoint = server::TcpListener::EndpointText(listener->Endpoint());
    m_Core = std::move(core);
    m_Loop = std::move(loop);
    m_Listener = std::move(listener);
    m_Listener->Start();
    return true;
}

void GameServer::Stop() {
    if (!m_Listener) return;
    m_Listener->Close();
    m_Core->CloseAllAndWait();
    m_Loop->Stop();
    m_Listener.reset();
    m_Core.reset();
    // Handlers that never ran hold the last connections; they go with the loop.
    m_Loop.reset();
}

int GameServer::ClientCount() const { return m_Core ? m_Core->OpenCount() : 0; }
