// Requests as the game server reads them.
#include "ui/results/RankRequests.h"

#include <nlohmann/json.hpp>

#include "net/Network.h"
#include "net/UserData.h"

namespace ui {

// Each function builds one JSON message with the user's id and token and hands it to
// Network::Send. ordered_json keeps the members in the order they are added here, where plain json
// would sort them by key.
void RequestRankList(const std::string& type) {
    nlohmann::ordered_json message;
    message["func"] = "GetRankList";
    message["userId"] = UserData::userID;
    message["token"] = UserData::token;
    message["type"] = type;
    Network::Send(message);
}

void RequestSongRankList(int songID) {
    nlohmann::ordered_json message;
    message["func"] = "GetSongRankList";
    message["userID"] = UserData::userID;
    message["token"] = UserData::token;
    message["songID"] = std::to_string(songID);
    Network::Send(message);
}

}  // namespace ui
