// What the application core calls of the online side: the game-server client, the versus client,
// the account state it reads, and the privacy statement and room-list screens.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class IOnlineServices {
public:
    virtual ~IOnlineServices() = default;

    // Starts the connection; once connected the client logs in and fetches the game rules.
    virtual void Connect() {}
    // True once the game configuration has arrived after a login.
    virtual bool LoginWorkflowIsDone() { return false; }
    virtual void FixedUpdate() {}
    virtual void Logout() {}
    virtual void SocketClose() {}
    // Reports an error text to the server; returns at once, sends nothing while not connected.
    virtual void FeedbackError(const std::string& /*err*/, const std::string& /*trace*/) {}

    virtual void VSFixedUpdate() {}
    virtual void VSSocketClose() {}

    // The privacy statement: agreeing stores "Statement" = 1, disagreeing quits.
    virtual void StatementShow() {}
    virtual bool StatementIsActive() { return false; }
    virtual void PKRoomListHide() {}

    // Account state the core reads or sets.
    virtual void SetChannel(const std::string& channel) { m_Channel = channel; }
    virtual const std::string& Channel() const { return m_Channel; }
    virtual void SetIdentifier(const std::string& identifier) { m_Identifier = identifier; }
    virtual const std::string& Identifier() const { return m_Identifier; }
    // {"minVer", "maxVer", "updateContent", "updatePackageUrl"} from the login reply.
    virtual nlohmann::json& ClientConfig() { return m_ClientConfig; }
    // Server notices {"title", "message", "msgType"} from the login reply.
    virtual std::vector<nlohmann::json>& PromptList() { return m_PromptList; }

private:
    std::string m_Channel = "Ch_Normal";
    std::string m_Identifier;
    nlohmann::json m_ClientConfig = nlohmann::json::object();
    std::vector<nlohmann::json> m_PromptList;
};
