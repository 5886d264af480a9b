// The core's view of the online side, served by the game-server client and the account state. What
// the client does not own (privacy statement, versus client, room list) keeps the defaults.
#pragma once

#include <string>
#include <vector>

#include "core/IOnlineServices.h"

class NetworkOnlineServices : public IOnlineServices {
public:
    void Connect() override;
    bool LoginWorkflowIsDone() override;
    void FixedUpdate() override;
    void Logout() override;
    void SocketClose() override;
    void FeedbackError(const std::string& err, const std::string& trace) override;

    void SetChannel(const std::string& channel) override;
    const std::string& Channel() const override;
    void SetIdentifier(const std::string& identifier) override;
    const std::string& Identifier() const override;
    nlohmann::json& ClientConfig() override;
    std::vector<nlohmann::json>& PromptList() override;
};
