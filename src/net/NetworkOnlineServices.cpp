// Forwarding to Network and UserData.
#include "net/NetworkOnlineServices.h"

#include "net/Network.h"
#include "net/UserData.h"

// Gives the core access to the game-server client through plain forwarding: connection, login
// state and error calls go to Network, while channel, identifier, configuration and prompts are
// read from and written to UserData. The object holds no state of its own, so all instances act on
// the same connection and account.
void NetworkOnlineServices::Connect() { Network::Connect(); }

bool NetworkOnlineServices::LoginWorkflowIsDone() { return Network::m_LoginWorkflowIsDone; }

void NetworkOnlineServices::FixedUpdate() { Network::_FixedUpdate(); }

void NetworkOnlineServices::Logout() { Network::Logout(); }

void NetworkOnlineServices::SocketClose() { Network::SocketClose(); }

void NetworkOnlineServices::FeedbackError(const std::string& err, const std::string& trace) {
    Network::FeedbackError(err, trace);
}

void NetworkOnlineServices::SetChannel(const std::string& channel) { UserData::channel = channel; }

const std::string& NetworkOnlineServices::Channel() const { return UserData::channel; }

void NetworkOnlineServices::SetIdentifier(const std::string& identifier) {
    UserData::identifier = identifier;
}

const std::string& NetworkOnlineServices::Identifier() const { return UserData::identifier; }

// The reference is to the shared account state itself, so an edit by the caller changes it for
// everyone.
nlohmann::json& NetworkOnlineServices::ClientConfig() { return UserData::clientConfig; }

std::vector<nlohmann::json>& NetworkOnlineServices::PromptList() { return UserData::promptList; }
